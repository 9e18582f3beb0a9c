/*
 * Checks the two directions between a draft request and the view that scripts work on. A draft is
 * turned into a script request, a script may change it, and the result is applied back to the
 * draft. The cases compare whole bodies or header lists, because what a script's body becomes
 * depends on the kind of body the draft already had: raw, form, GraphQL, multipart, file or none.
 */
#include "pipeline/ScriptRequestBridge.h"

#include "pipeline/ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry {
namespace {

DraftRequest draftWith(DraftRequest::BodyPart body)
{
    DraftRequest draft;
    draft.name = "Create";
    draft.method = "post";
    draft.url = "{{base}}/items";
    draft.headers = { { "Accept", "application/json" }, { "X-Folder", "1" } };
    draft.body = std::move(body);
    return draft;
}

// The state as the before-request scripts left it, starting from the draft's view.
ScriptState scriptedState(const DraftRequest& draft, const std::string& script = {})
{
    // Without a script this state is returned as it is, so the untouched view can be applied
    // without starting the runner.
    const ScriptState state(ScriptRequest(draft), std::nullopt, {}, "", {});
    if (script.empty())
        return state;
    ScriptState result = ScriptRunner::run(script, state);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    return result;
}

// Takes the draft by value: the script sees a view of it, the changes land in this copy, and the
// caller's draft stays as a baseline to compare with.
DraftRequest applied(DraftRequest draft, const std::string& script)
{
    applyScriptRequest(scriptedState(draft, script), draft);
    return draft;
}

TEST(ScriptRequestBridge, ViewOfEachBodyPart)
{
    struct Case {
        DraftRequest::BodyPart part;
        std::string body;
        std::string kind;
    };
    // The media type is compared by case and by suffix: application/vnd.api+json counts as json,
    // but the upper-case spelling is text. Form rows become a JSON object, and GraphQL variables
    // stay a string inside it, hence the escaped quotes. Multipart and file bodies show up as
    // empty with the kind "other".
    const Case cases[] = {
        { DraftRequest::RawBody { "{\"a\":1}", "application/vnd.api+json" }, "{\"a\":1}", "json" },
        { DraftRequest::RawBody { "{}", "APPLICATION/JSON" }, "{}", "text" },
        { DraftRequest::RawBody { "<a/>", "application/xml" }, "<a/>", "text" },
        { DraftRequest::FormBody { { KeyValue("a", "1"), KeyValue("b", "x y") } },
            "{\n  \"a\": \"1\",\n  \"b\": \"x y\"\n}", "form" },
        { DraftRequest::GraphQLPart { "{ me { id } }", "{\"x\": 1}" },
            "{\n  \"query\": \"{ me { id } }\",\n  \"variables\": \"{\\\"x\\\": 1}\"\n}", "graphql" },
        { DraftRequest::NoBody {}, "", "none" },
        { DraftRequest::MultipartBody {}, "", "other" },
        { DraftRequest::FileBody { "a.bin", "application/octet-stream" }, "", "other" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + ": " + c.body);
        const ScriptRequest view(draftWith(c.part));
        EXPECT_EQ(view.body, c.body);
        EXPECT_EQ(view.bodyKind, c.kind);
        EXPECT_EQ(view.name, "Create");
        EXPECT_EQ(view.method, "post");
        EXPECT_EQ(view.headers,
            (std::vector<std::vector<std::string>> { { "Accept", "application/json" }, { "X-Folder", "1" } }));
    }
}

TEST(ScriptRequestBridge, UnchangedScriptOnlyUpperCasesTheMethod)
{
    for (const DraftRequest::BodyPart& part : std::vector<DraftRequest::BodyPart> {
             DraftRequest::FormBody { { KeyValue("a", "1") } }, DraftRequest::GraphQLPart { "q", "" },
             DraftRequest::RawBody { "x", "text/plain" }, DraftRequest::NoBody {} }) {
        const DraftRequest draft = draftWith(part);
        // Everything but the method must survive the round trip, including form rows and GraphQL
        // parts that the view holds as JSON text.
        DraftRequest expected = draft;
        expected.method = "POST";
        DraftRequest result = draft;
        applyScriptRequest(scriptedState(draft), result);
        EXPECT_EQ(result, expected);
    }
}

TEST(ScriptRequestBridge, HeadersThatAreNotPairsAreDropped)
{
    const DraftRequest draft = draftWith(DraftRequest::NoBody {});
    // Only entries of exactly two parts are kept: A has no value and C has one part too many, so B
    // alone remains.
    EXPECT_EQ(applied(draft, "__S.request.headers = [['A'], ['B', '2'], ['C', '3', 'x']];").headers,
        (std::vector<Header> { { "B", "2" } }));
    EXPECT_TRUE(applied(draft, "__S.request.headers = [];").headers.empty());
    // The name is matched without regard to case, and the existing header keeps its place and its
    // spelling "Accept".
    const DraftRequest changed = applied(draft, "req.setUrl('{{base}}/other'); req.setHeader('accept', 'text/plain');");
    EXPECT_EQ(changed.url, "{{base}}/other");
    EXPECT_EQ(changed.headers.front(), (Header { "Accept", "text/plain" }));
}

TEST(ScriptRequestBridge, BodyGivenToARequestWithoutOne)
{
    const DraftRequest draft = draftWith(DraftRequest::NoBody {});
    // With no earlier content type to keep, the text decides: the first character after the blanks
    // is a bracket, so it is JSON. The leading blanks themselves stay in the body.
    EXPECT_EQ(applied(draft, "req.setBody(' \\n\\t[1]');").body,
        DraftRequest::BodyPart(DraftRequest::RawBody { " \n\t[1]", "application/json" }));
    EXPECT_EQ(applied(draft, "req.setBody('plain');").body,
        DraftRequest::BodyPart(DraftRequest::RawBody { "plain", "text/plain" }));
    EXPECT_EQ(applied(draft, "req.setBody({a: 1});").body,
        DraftRequest::BodyPart(DraftRequest::RawBody { "{\n  \"a\": 1\n}", "application/json" }));
}

TEST(ScriptRequestBridge, RawBodyKeepsItsContentType)
{
    const DraftRequest draft = draftWith(DraftRequest::RawBody { "{\"a\":1}", "application/json" });
    // getBody hands the script a parsed object for a JSON body, so a property can be set on it
    // directly. Given back as an object, it is written with two-space indentation.
    EXPECT_EQ(applied(draft, "const b = req.getBody(); b.a = 2; req.setBody(b);").body,
        DraftRequest::BodyPart(DraftRequest::RawBody { "{\n  \"a\": 2\n}", "application/json" }));
}

TEST(ScriptRequestBridge, FormBodyFromAJSONObject)
{
    const DraftRequest draft = draftWith(DraftRequest::FormBody { { KeyValue("a", "1") } });
    // A form needs named fields, so an array or text that doesn't parse leaves the old rows alone.
    EXPECT_EQ(applied(draft, "req.setBody([1, 2]);").body, draft.body);
    EXPECT_EQ(applied(draft, "req.setBody('{not json');").body, draft.body);

    // Values keep their source text where they can: 1.50 doesn't turn into 1.5. The nested object
    // becomes compact JSON, null becomes the word, and the repeated s gives a second row instead
    // of replacing the first.
    const DraftRequest result = applied(draft,
        "req.setBody('{\"s\": \"x\", \"n\": 1.50, \"t\": true, \"o\": {\"k\": [1, 2]}, \"z\": null, \"s\": "
        "\"again\"}');");
    const auto& rows = std::get<DraftRequest::FormBody>(result.body).rows;
    EXPECT_EQ(rows,
        (std::vector<KeyValue> { KeyValue("s", "x"), KeyValue("n", "1.50"), KeyValue("t", "true"),
            KeyValue("o", R"({"k":[1,2]})"), KeyValue("z", "null"), KeyValue("s", "again") }));
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_FALSE(rows[0].description);
}

TEST(ScriptRequestBridge, GraphQLBodyFromAJSONObject)
{
    const DraftRequest draft = draftWith(DraftRequest::GraphQLPart { "{ a }", "{}" });
    struct Case {
        const char* script;
        DraftRequest::GraphQLPart expected;
    };
    // Text that doesn't parse leaves the body alone, but valid JSON without usable fields empties
    // it: 5 gives two empty strings. Numbers, booleans and null become their text, an object of
    // variables is written indented, and a string of variables is taken as it stands. An array is
    // no usable query, so it comes out empty.
    const Case cases[] = {
        { "req.setBody(5);", { "", "" } },
        { "req.setBody('{broken');", { "{ a }", "{}" } },
        { "req.setBody({query: '{ b }', variables: {id: 1}});", { "{ b }", "{\n  \"id\": 1\n}" } },
        { "req.setBody({query: 12, variables: '{\"raw\": true}'});", { "12", "{\"raw\": true}" } },
        { "req.setBody({query: false, variables: null});", { "false", "null" } },
        { "req.setBody({query: ['x']});", { "", "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(applied(draft, c.script).body, DraftRequest::BodyPart(c.expected));
    }
}

// A script sees these bodies as empty text, so what it sets is ignored instead of replacing parts
// or a file it never saw.
TEST(ScriptRequestBridge, MultipartAndFileBodiesIgnoreScriptBodies)
{
    for (const DraftRequest::BodyPart& part : std::vector<DraftRequest::BodyPart> {
             DraftRequest::MultipartBody {}, DraftRequest::FileBody { "a.bin", "application/octet-stream" } }) {
        const DraftRequest draft = draftWith(part);
        EXPECT_EQ(applied(draft, "req.setBody('new');").body, draft.body);
    }
}

} // namespace
} // namespace vellumbry
