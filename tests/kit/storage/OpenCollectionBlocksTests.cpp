/*
 * Pins how OpenCollection blocks are turned into values and back: merging into a source mapping,
 * key-value rows, variables, auth, scripts, descriptions and docs. Inputs and most expectations
 * are short YAML texts parsed by one helper, so trees are compared and layout in the text plays no
 * part. A typical test reads a block, checks the value, then writes it and compares, and the
 * result may differ from the input where the writer has its own form. Readers take a pointer, so
 * their input trees are named locals.
 */
#include "storage/OpenCollectionBlocks.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using namespace OpenCollection;

Tree yaml(std::string_view text)
{
    return Tree::parseYAML(text);
}

TEST(OpenCollectionMerge, KeepsTheSourcesOrderAndUnmanagedKeys)
{
    struct Case {
        const char* source;
        const char* fresh;
        KeySet managed;
        const char* expected;
    };
    // In the first case b and a take 4 and 3 where they stood, the unmanaged x stays, and the new
    // c goes last; in the second, c leads the fresh mapping and so goes in front of x. A managed
    // key missing from the fresh mapping is dropped, as docs is, but stays when not managed. A
    // source that is no mapping yields the fresh tree. The last case shows that values are
    // replaced whole: keep is gone.
    const std::vector<Case> cases {
        { "{b: 1, x: 9, a: 2}", "{a: 3, b: 4, c: 5}", { "a", "b", "c" }, "{b: 4, x: 9, a: 3, c: 5}" },
        { "{x: 1, a: 2}", "{c: 3, a: 4}", { "a", "c" }, "{c: 3, x: 1, a: 4}" },
        { "{docs: d, x: 1}", "{x: 2}", { "docs" }, "{x: 2}" },
        { "{docs: d, x: 1}", "{x: 2}", {}, "{docs: d, x: 2}" },
        { "[1, 2]", "{a: 1}", { "a" }, "{a: 1}" },
        { "{a: {keep: 1}}", "{a: {new: 2}}", { "a" }, "{a: {new: 2}}" },
    };
    for (const Case& c : cases) {
        const Tree source = yaml(c.source);
        EXPECT_EQ(merge(yaml(c.fresh), &source, c.managed), yaml(c.expected)) << c.source << " + " << c.fresh;
    }
    EXPECT_EQ(merge(yaml("{a: 1}"), nullptr, { "a" }), yaml("{a: 1}"));

    // A key that stands twice takes the new value at both places.
    const auto pair = [](const char* key, int value) { return Tree::Pair { key, Tree(std::int64_t { value }) }; };
    const Tree twice = Tree::object({ pair("a", 1), pair("x", 0), pair("a", 2) });
    EXPECT_EQ(merge(yaml("{a: 9}"), &twice, { "a" }), Tree::object({ pair("a", 9), pair("x", 0), pair("a", 9) }));
}

TEST(OpenCollectionBlocks, KeyValueRowsAndTheDisabledRule)
{
    // The text "TRUE" disables a row whatever its case, but the number 1 does not. An empty
    // description counts as none, while a mapping with empty content gives an empty one. The plain
    // scalar becomes an empty, enabled row, so four rows in give four out.
    const Tree rows = yaml(R"(
- {name: A, value: 1, disabled: "TRUE"}
- {name: B, value: 2, disabled: 1, description: ""}
- {name: C, value: 3, description: {content: ""}}
- plain
)");
    const std::vector<KeyValue> read = readKeyValues(&rows);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], KeyValue("A", "1", false));
    EXPECT_EQ(read[1], KeyValue("B", "2", true));
    EXPECT_EQ(read[2], KeyValue("C", "3", true, ""));
    EXPECT_EQ(read[3], KeyValue("", "", true));
    // Values are written as text, disabled appears for the switched-off row alone, and C's
    // description mapping shrinks to a string.
    EXPECT_EQ(*writeKeyValues(read), yaml(R"(
- {name: A, value: "1", disabled: true}
- {name: B, value: "2"}
- {name: C, value: "3", description: ""}
- {name: "", value: ""}
)"));
    // No rows give no tree at all, not an empty sequence.
    EXPECT_FALSE(writeKeyValues({}));
    const Tree mapping = yaml("{a: b}");
    EXPECT_TRUE(readKeyValues(&mapping).empty());
}

TEST(OpenCollectionBlocks, VariablesKeepTheirOwnFormUntilTheyChange)
{
    // The selected variant supplies the value of a, data supplies that of b, and a secret is read
    // without its value.
    const Tree rows = yaml(R"(
- {name: a, value: [{value: one}, {value: two, selected: true}]}
- {name: b, value: {data: typed, type: string}, extra: kept}
- {name: token, value: leaked, secret: true}
)");
    std::vector<Variable> variables = readVariables(&rows);
    ASSERT_EQ(variables.size(), 3u);
    EXPECT_EQ(variables[0].value, "two");
    EXPECT_EQ(variables[1].value, "typed");
    EXPECT_TRUE(variables[2].secret);
    EXPECT_EQ(variables[2].value, "");
    // variables[0].value holds just "two", yet both variants return, so a variable must carry its
    // source entry along with its fields.
    EXPECT_EQ(*writeVariables(variables), rows);  // unchanged entries come back as read

    variables[1].enabled = false;
    variables[2].name = "apiToken";
    // After a change the entry is built from the fields: type and extra go, and a secret is
    // written without a value.
    EXPECT_EQ(writeVariable(variables[1]), yaml("{name: b, value: typed, disabled: true}"));
    EXPECT_EQ(writeVariable(variables[2]), yaml("{secret: true, name: apiToken}"));
}

TEST(OpenCollectionBlocks, AuthReadsEveryModeAndKeepsWhatItCannotPlace)
{
    struct Case {
        const char* text;
        Auth expected;
    };
    Auth digest = Auth::basic("u", "p");
    digest.mode = Auth::Mode::digest;
    // Credentials are found both beside type and nested under the mode's name. A missing placement
    // means header. Without a usable type the result is none, even when a token is present.
    const std::vector<Case> cases {
        { "inherit", Auth::inherit() },
        { "true", Auth::none() },
        { "{type: bearer, bearer: {token: nested}}", Auth::bearer("nested") },
        { "{type: basic, username: u, password: p}", Auth::basic("u", "p") },
        { "{type: digest, username: u, password: p}", digest },
        { "{type: apikey, key: k, value: v, placement: query}", Auth::apikey("k", "v", Auth::Placement::query) },
        { "{type: apikey, key: k, value: v}", Auth::apikey("k", "v", Auth::Placement::header) },
        { "{token: x}", Auth::none() },
    };
    for (const Case& c : cases) {
        const Tree tree = yaml(c.text);
        EXPECT_EQ(readAuth(&tree), c.expected) << c.text;
    }
    EXPECT_EQ(readAuth(nullptr), Auth::none());

    // A type without a mode of its own reads as other and keeps its whole tree, so flow and
    // credentials survive the write.
    const Tree oauth = yaml("{type: oauth2, flow: client_credentials, credentials: {clientId: id}}");
    const Auth other = readAuth(&oauth);
    EXPECT_EQ(other.mode, Auth::Mode::other);
    EXPECT_EQ(writeAuth(other), oauth);
    // Inherit is spelled out while none gives no tree, which keeps the two apart in a file.
    EXPECT_EQ(writeAuth(Auth::inherit()), Tree::string("inherit"));
    EXPECT_FALSE(writeAuth(Auth::none()));

    const Tree nested = yaml("{type: bearer, bearer: {token: t}}");
    // The nested layout is kept while it reads as the same auth; a different token brings the flat
    // form.
    EXPECT_EQ(keptAuth(Auth::bearer("t"), &nested), nested);
    EXPECT_EQ(keptAuth(Auth::bearer("changed"), &nested), yaml("{type: bearer, token: changed}"));
}

TEST(OpenCollectionBlocks, ScriptsKeepEntriesOfOtherKinds)
{
    const Tree entries = yaml(R"(
- {type: grpc:before-call-start, code: a()}
- {type: before-request, code: "   "}
- {type: tests, code: t()}
- plain
)");
    // The entry with blank code is dropped and not counted in other, which holds the grpc entry
    // and the plain scalar.
    Scripts scripts = readScripts(&entries);
    EXPECT_EQ(scripts.tests, "t()");
    ASSERT_EQ(scripts.other.size(), 2u);
    EXPECT_EQ(*writeScripts(scripts), yaml(R"(
- {type: tests, code: t()}
- {type: grpc:before-call-start, code: a()}
- plain
)"));
    EXPECT_FALSE(writeScripts(Scripts {}));
}

TEST(OpenCollectionBlocks, DescriptionsAndDocs)
{
    const Tree mapping = yaml("{content: text, type: text/markdown}");
    const Tree empty = Tree::string("");
    const Tree list = yaml("[a]");
    EXPECT_EQ(descriptionText(&mapping), "text");
    // An empty description is the same as none; docs have no such state, so an unusable tree gives
    // empty text.
    EXPECT_EQ(descriptionText(&empty), std::nullopt);
    EXPECT_EQ(descriptionText(&list), std::nullopt);
    EXPECT_EQ(docsText(&mapping), "text");
    EXPECT_EQ(docsText(&list), "");
}

}  // namespace
}  // namespace vellumbry
