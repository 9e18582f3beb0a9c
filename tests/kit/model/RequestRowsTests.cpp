/*
 * Checks the rows that make up requests: headers, parameters, variables, multipart fields and
 * files. Equality passes over the identifier, so the round-trip helper compares it separately.
 * Optional members are left out when absent and may be missing or null on reading, while a missing
 * or ill-typed required member raises an error. That error carries a path to the fault, which is
 * tested here along with the throw.
 */
#include "model/RequestRows.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Checked at compile time, so a row type that stops meeting the concept breaks the build before a
// test runs.
static_assert(EditableRow<KeyValue>);
static_assert(EditableRow<Param>);
static_assert(EditableRow<Variable>);

// Keeps the written order, which is what the member tests compare. The tree must be an object, as
// the pairs are dereferenced unchecked.
std::vector<std::string> keysOf(const Tree& tree)
{
    std::vector<std::string> keys;
    for (const Tree::Pair& pair : *tree.pairs())
        keys.push_back(pair.key);
    return keys;
}

// Goes through real JSON text, not just the tree, so escaping and parsing are covered too. Works
// for any row with toJSON, fromJSON, equality and a public identifier.
template <typename Row> void expectRoundTrip(const Row& row)
{
    const Row back = Row::fromJSON(Tree::parseJSON(row.toJSON().jsonString()));
    EXPECT_EQ(back, row);
    EXPECT_EQ(back.id, row.id);
}

TEST(RequestRows, EqualityAndHashingLeaveOutTheIdentifier)
{
    const KeyValue header("Accept", "application/json");
    KeyValue remade = header;
    remade.id = UUID::random();
    EXPECT_EQ(header, remade);
    EXPECT_EQ(header.hash(), remade.hash());

    KeyValue described = header;
    described.description = "note";
    EXPECT_NE(header, described);
    // The description counts for equality but not for the hash. That is allowed, as equal rows
    // still hash alike; the reverse, hashing something equality ignores, would break hashed
    // containers.
    EXPECT_EQ(header.hash(), described.hash());

    const Param query("page", "1");
    Param disabled = query;
    disabled.enabled = false;
    EXPECT_NE(query, disabled);
    EXPECT_EQ(query.hash(), disabled.hash());
    EXPECT_NE(query, Param("page", "1", Param::Kind::path));

    // Canonically equivalent texts are the same text.
    EXPECT_EQ(KeyValue("caf\xC3\xA9", "1"), KeyValue("cafe\xCC\x81", "1"));
    // One spelling has a precomposed letter, the other a plain e and a combining accent. Since
    // they compare equal, they must hash alike too, so the hash cannot be taken over the bytes as
    // they stand.
    EXPECT_EQ(KeyValue("caf\xC3\xA9", "1").hash(), KeyValue("cafe\xCC\x81", "1").hash());
}

TEST(RequestRows, VariableRawEntryTakesNoPartInEquality)
{
    const Variable plain("host", "example.com", true, false);
    Variable read = plain;
    // Stands for a variable that was read from a file: the raw entry and the raw texts come along,
    // but it must still equal one typed in with the same content.
    read.raw = Tree::object({ { "name", Tree::string("host") } });
    read.rawName = "host";
    read.rawValue = "example.com";
    EXPECT_EQ(plain, read);
    EXPECT_EQ(plain.hash(), read.hash());

    Variable secret = plain;
    secret.secret = true;
    EXPECT_NE(plain, secret);
}

TEST(RequestRows, MultipartFieldAbsentAsTextDiffersFromFalse)
{
    MultipartField field("upload", "", { "a.png" }, true);
    MultipartField asFile = field;
    // The field has three states: absent, false and true. Treating absent as false would make
    // these two equal.
    asFile.asText = false;
    EXPECT_NE(field, asFile);
    EXPECT_EQ(field.isFile, true);
    EXPECT_EQ(field.files, std::vector<std::string> { "a.png" });
}

TEST(RequestRows, JSONMembersFollowTheFieldOrderAndLeaveOutAbsentOptionals)
{
    // The description is absent, so its key is missing altogether, not written as null.
    EXPECT_EQ(keysOf(KeyValue("a", "b").toJSON()), (std::vector<std::string> { "id", "name", "value", "enabled" }));
    EXPECT_EQ(keysOf(Param("a", "b", Param::Kind::query, true, "d").toJSON()),
        (std::vector<std::string> { "id", "name", "value", "kind", "enabled", "description" }));
    // The raw entry and its two texts are likewise left out while unset.
    EXPECT_EQ(keysOf(Variable("a", "b").toJSON()),
        (std::vector<std::string> { "id", "name", "value", "enabled", "secret" }));
    EXPECT_EQ(keysOf(MultipartField("a", "b", {}, false, "text/plain", true, "f", true).toJSON()),
        (std::vector<std::string> {
            "id", "name", "isFile", "value", "files", "contentType", "enabled", "fileName", "asText" }));
    EXPECT_EQ(keysOf(FileVariant("a", "b").toJSON()),
        (std::vector<std::string> { "id", "path", "contentType", "selected" }));

    const Tree json = Param("page", "2", Param::Kind::path).toJSON();
    EXPECT_EQ(*json["kind"], Tree::string("path"));
    // The text form of a UUID: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(json["id"]->stringValue()->size(), 36u);
}

TEST(RequestRows, EveryRowReadsBackWithItsIdentifier)
{
    expectRoundTrip(KeyValue("X-Token", "{{token}}", false, "the token"));
    expectRoundTrip(Param("id", "7", Param::Kind::path, true));
    expectRoundTrip(MultipartField("doc", "", { "a.txt", "/tmp/b.bin" }, true, "text/plain", false, "c.txt", true));
    expectRoundTrip(MultipartField("note", "hello"));
    expectRoundTrip(FileVariant("body.json", "application/json", true));
    FileVariant stripped("form.txt", "application/x-www-form-urlencoded", true);
    // Not a constructor argument in these tests, so it is set by hand. It must survive the round
    // trip and count for equality, as the last check shows.
    stripped.stripLineBreaks = true;
    expectRoundTrip(stripped);
    EXPECT_NE(stripped, FileVariant("form.txt", "application/x-www-form-urlencoded", true));

    Variable variable("token", "abc", true, true);
    // The number is spelled 1.0 so that the stored text has a spelling to preserve.
    variable.raw = Tree::object({ { "name", Tree::string("token") }, { "n", Tree::number("1.0") } });
    variable.rawName = "token";
    variable.rawValue = "abc";
    const Tree json = variable.toJSON();
    // A tree is stored as the string of its JSON text, never as a nested object.
    ASSERT_NE(json["raw"]->stringValue(), nullptr);
    EXPECT_EQ(Tree::parseJSON(*json["raw"]->stringValue()), *variable.raw);
    // Each raw member is compared by itself, because equality of variables ignores them and would
    // pass even if all were lost.
    const Variable back = Variable::fromJSON(json);
    EXPECT_EQ(back.raw, variable.raw);
    EXPECT_EQ(back.rawName, "token");
    EXPECT_EQ(back.rawValue, "abc");
}

TEST(RequestRows, OptionalMembersMayBeMissingOrNull)
{
    // The null description reads as absent and the unknown member "x" is ignored.
    const auto row = KeyValue::fromJSON(Tree::parseJSON(
        R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","name":"a","value":"b","enabled":true,"description":null,"x":1})"));
    EXPECT_EQ(row.description, std::nullopt);
    // The identifier was given in lower case and comes back in upper case, so its text is
    // normalised, not kept as read.
    EXPECT_EQ(row.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(row.toJSON()["description"], nullptr);
}

TEST(RequestRows, ReadingFailsOnAnyMissingOrIllTypedRequiredMember)
{
    const std::string id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    struct Case {
        std::string json;
        std::string path;
    };
    // The path tells two faults apart. A member that is present but wrong is named, as "kind" is
    // for "Query". A missing one is reported at the object that lacks it, here the root, whose
    // path is empty. An optional description of the wrong type is still an error, and so is an
    // array in place of the object.
    const Case params[] = {
        { "{" + id + R"(,"name":"a","value":"b","kind":"Query","enabled":true})", "kind" },
        { "{" + id + R"(,"name":"a","value":"b","kind":"query"})", "" },
        { R"({"name":"a","value":"b","kind":"query","enabled":true})", "" },
        { R"({"id":"not-a-uuid","name":"a","value":"b","kind":"query","enabled":true})", "id" },
        { "{" + id + R"(,"name":"a","value":"b","kind":"query","enabled":"true"})", "enabled" },
        { "{" + id + R"(,"name":1,"value":"b","kind":"query","enabled":true})", "name" },
        { "{" + id + R"(,"name":"a","value":"b","kind":"query","enabled":true,"description":5})", "description" },
        { "[]", "" },
    };
    for (const Case& test : params) {
        try {
            Param::fromJSON(Tree::parseJSON(test.json));
            // Marks the case as failed when reading succeeds, which the catch alone would not
            // notice.
            ADD_FAILURE() << test.json;
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.path(), test.path) << test.json << ": " << error.what();
        }
    }

    try {
        // The second entry of the files is the number 2, so the path gives its index, counted from
        // zero.
        MultipartField::fromJSON(Tree::parseJSON(
            "{" + id + R"(,"name":"a","isFile":true,"value":"","files":["a",2],"enabled":true})"));
        ADD_FAILURE();
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), "files[1]");
    }
    // The selected flag is missing.
    EXPECT_THROW(FileVariant::fromJSON(Tree::parseJSON("{" + id + R"(,"path":"a","contentType":"b"})")), DecodeError);
    // Every required member is fine; the raw string is not valid JSON, and that surfaces as a
    // DecodeError like other bad members.
    EXPECT_THROW(Variable::fromJSON(Tree::parseJSON(
                     "{" + id + R"(,"name":"a","value":"b","enabled":true,"secret":false,"raw":"{nope"})")),
        DecodeError);
}

TEST(RequestRows, ParamKindRawTexts)
{
    EXPECT_EQ(rawValue(Param::Kind::query), "query");
    EXPECT_EQ(rawValue(Param::Kind::path), "path");
    EXPECT_EQ(fromRawValue<Param::Kind>("path"), Param::Kind::path);
    // Matching is by exact case.
    EXPECT_EQ(fromRawValue<Param::Kind>("Path"), std::nullopt);
}

}  // namespace
}  // namespace vellumbry
