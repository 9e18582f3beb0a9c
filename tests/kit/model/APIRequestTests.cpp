/*
 * Checks the request model: the names of its kinds, the defaults and method rule of its
 * constructor, equality, and the JSON form written by toJSON() and read by fromJSON(). Most JSON
 * tests start from fullRequest(), encode it, alter one spot of the tree and decode it again.
 * Decoding is strict, unlike a lenient import: one missing or mistyped required member makes the
 * whole request fail with a DecodeError that tells where. Encoding in turn refuses numbers that
 * could not be read back.
 */
#include "model/APIRequest.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumbry {
namespace {

// A request with something in every field, so a round trip that drops one shows.
APIRequest fullRequest()
{
    APIRequest request("users/Get user.yml", "Get user", RequestKind::http, "GET", "{{base}}/users/:id");
    // A fraction, so a trip through an integer would show.
    request.seq = 2.5;
    request.tags = { "smoke", "users" };
    request.params = { Param("id", "7", Param::Kind::path), Param("verbose", "1", Param::Kind::query, false) };
    request.headers = { KeyValue("Accept", "application/json"), KeyValue("X-Trace", "on", false, "debug only") };
    request.body = Body::json(R"({"name":"Ann"})");
    request.body.form = { KeyValue("a", "1") };
    request.graphql = { "query { me }", "{}" };
    request.auth = Auth::bearer("{{token}}");
    request.variables = { Variable("id", "7"), Variable("token", "", true, true) };
    request.scripts = { "bru.setVar('a', 1)", "", "test('ok', () => {})", { Tree::string("kept") } };
    request.assertions = { Assertion("res.status", "eq", "200") };
    request.settings = { false, 2500, true, 3 };
    request.docs = "# Get user";
    request.messages = { WSMessage("Ping", WSMessage::Kind::text, "ping", true) };
    request.mcp.transport = MCPTransport::sse;
    request.mcp.tool = "echo";
    // The number is given as the text "2.50", whose trailing zero would be lost if it passed
    // through a double.
    request.source = Tree::object({ { "info", Tree::object({ { "name", Tree::string("Get user") } }) },
        { "seq", Tree::number("2.50") } });
    return request;
}

TEST(RequestKind, RawValuesLabelsAndHTTPLikeness)
{
    struct Case {
        RequestKind kind;
        std::string_view raw;
        std::string_view label;
        bool httpLike;
    };
    // Listed in the order of allCases, because the loop below compares the two by index.
    const Case cases[] = {
        { RequestKind::http, "http", "HTTP", true },
        { RequestKind::graphql, "graphql", "GraphQL", true },
        { RequestKind::websocket, "websocket", "WebSocket", false },
        { RequestKind::mcp, "mcp", "MCP", false },
    };
    // An ASSERT, since the loop would index past the end of allCases if it were shorter than this
    // table.
    ASSERT_EQ(allCases<RequestKind>().size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(allCases<RequestKind>()[index], cases[index].kind);
        EXPECT_EQ(rawValue(cases[index].kind), cases[index].raw);
        EXPECT_EQ(label(cases[index].kind), cases[index].label);
        EXPECT_EQ(isHTTPLike(cases[index].kind), cases[index].httpLike);
    }
    // Raw values must match exactly, so the labels "WebSocket" and "HTTP" are refused.
    for (const char* text : { "WebSocket", "HTTP", "grpc", "" })
        EXPECT_EQ(fromRawValue<RequestKind>(text), std::nullopt) << text;
    EXPECT_EQ(HTTPMethods::all.size(), 9u);
    EXPECT_EQ(HTTPMethods::all.front(), "GET");
    EXPECT_EQ(HTTPMethods::all.back(), "CONNECT");
}

TEST(APIRequest, InitialiserAppliesTheGraphQLMethodRuleAndDefaults)
{
    struct Case {
        RequestKind kind;
        std::string method;
        std::string expected;
    };
    // Only the exact text "GET" on a GraphQL request turns into "POST"; lower-case "get" and other
    // methods are left alone.
    const Case cases[] = {
        { RequestKind::graphql, "GET", "POST" },
        { RequestKind::graphql, "get", "get" },
        { RequestKind::graphql, "PUT", "PUT" },
        { RequestKind::http, "GET", "GET" },
        { RequestKind::websocket, "GET", "GET" },
    };
    for (const Case& test : cases)
        EXPECT_EQ(APIRequest("r.yml", "r", test.kind, test.method, "").method, test.expected) << test.method;

    const APIRequest request("a/r.yml", "r", RequestKind::http, "GET", "https://example.com");
    EXPECT_EQ(request.seq, std::nullopt);
    EXPECT_EQ(request.auth, Auth::inherit());
    EXPECT_EQ(request.body, Body());
    EXPECT_EQ(request.settings, RequestSettings());
    EXPECT_EQ(request.mcp, MCPSettings());
    EXPECT_EQ(request.source, std::nullopt);
}

TEST(APIRequest, MethodBadge)
{
    struct Case {
        RequestKind kind;
        std::string method;
        std::string badge;
    };
    // HTTP shows its method in upper case, while the other kinds show a fixed badge whatever the
    // method. The ß grows to "SS", so the text can get longer. Its literal is split before "e"
    // because a hex escape would otherwise take that letter in as another digit.
    const Case cases[] = {
        { RequestKind::http, "patch", "PATCH" },
        { RequestKind::http, "Purge", "PURGE" },
        { RequestKind::http, "stra\xC3\x9F" "e", "STRASSE" },
        { RequestKind::graphql, "POST", "GQL" },
        { RequestKind::websocket, "GET", "WS" },
        { RequestKind::mcp, "POST", "MCP" },
    };
    for (const Case& test : cases) {
        APIRequest request;
        request.kind = test.kind;
        request.method = test.method;
        EXPECT_EQ(request.methodBadge(), test.badge);
    }
}

TEST(APIRequest, EqualityLeavesOutRowIdentifiersButNotTheSource)
{
    const APIRequest request = fullRequest();
    APIRequest remade = request;
    remade.headers[0].id = UUID::random();
    remade.body.form[0].id = UUID::random();
    EXPECT_EQ(request, remade);
    EXPECT_EQ(request.hash(), remade.hash());

    // An empty object and no source at all are both different from the original source.
    remade.source = Tree::object({});
    EXPECT_NE(request, remade);
    remade.source.reset();
    EXPECT_NE(request, remade);

    APIRequest zero = request;
    // Both zeros must give one hash because they compare equal, whereas an unset seq is different
    // from zero.
    zero.seq = 0.0;
    APIRequest negativeZero = request;
    negativeZero.seq = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(zero.hash(), negativeZero.hash());
    APIRequest absent = request;
    absent.seq.reset();
    EXPECT_NE(absent, zero);
}

TEST(APIRequest, JSONOfANewRequestHasEighteenKeys)
{
    const APIRequest request("r.yml", "r", RequestKind::http, "GET", "https://example.com");
    const Tree json = request.toJSON();
    // An unset seq or source is left out, not written as null; with both set, the full request
    // below has 20 keys.
    ASSERT_EQ(json.pairs()->size(), 18u);
    EXPECT_EQ(json["seq"], nullptr);
    EXPECT_EQ(json["source"], nullptr);
    EXPECT_EQ(APIRequest::fromJSON(Tree::parseJSON(json.jsonString())), request);
}

TEST(APIRequest, JSONRoundTripKeepsEveryField)
{
    const APIRequest request = fullRequest();
    const Tree json = request.toJSON();
    ASSERT_EQ(json.pairs()->size(), 20u);
    EXPECT_EQ(*json["seq"], Tree::number("2.5"));
    // The source is stored as a string that itself holds JSON text, which keeps the spelling 2.50,
    // whereas seq is written from its double as 2.5.
    EXPECT_EQ(*json["source"], Tree::string(R"({"info":{"name":"Get user"},"seq":2.50})"));
    const APIRequest back = APIRequest::fromJSON(Tree::parseJSON(json.jsonString(true)));
    EXPECT_EQ(back, request);
    EXPECT_EQ(back.hash(), request.hash());
    // Equality ignores row identifiers, so their survival needs a check of its own.
    EXPECT_EQ(back.headers[1].id, request.headers[1].id);
}

TEST(APIRequest, DecodingDoesNotApplyTheGraphQLRule)
{
    APIRequest request("q.yml", "q", RequestKind::graphql, "POST", "");
    // Set after construction, because the constructor would have turned "GET" into "POST".
    // Decoding must give back what was stored, even where the constructor would choose otherwise.
    request.method = "GET";
    EXPECT_EQ(APIRequest::fromJSON(request.toJSON()).method, "GET");
}

TEST(APIRequest, DecodingFailsAsAWholeOnAnyMissingRequiredKey)
{
    const Tree json = fullRequest().toJSON();
    for (const Tree::Pair& pair : *json.pairs()) {
        // Works on a copy, so the pairs being looped over stay intact. Setting nullopt removes the
        // key, whereas Tree::null() below keeps it with a null value.
        Tree missing = json;
        missing.setValue(std::nullopt, pair.key);
        // These two are optional and accept both absence and null; for the other 18 keys, either
        // one must fail.
        if (pair.key == "seq" || pair.key == "source") {
            EXPECT_NO_THROW(APIRequest::fromJSON(missing)) << pair.key;
            missing.setValue(Tree::null(), pair.key);
            EXPECT_NO_THROW(APIRequest::fromJSON(missing)) << pair.key;
            continue;
        }
        EXPECT_THROW(APIRequest::fromJSON(missing), DecodeError) << pair.key;
        Tree null = json;
        null.setValue(Tree::null(), pair.key);
        EXPECT_THROW(APIRequest::fromJSON(null), DecodeError) << pair.key;
    }

    Tree extra = json;
    // Unknown keys are ignored, so JSON with additional members can still be read.
    extra.setValue(Tree::string("ignored"), "futureField");
    EXPECT_EQ(APIRequest::fromJSON(extra), fullRequest());

    Tree grpc = json;
    grpc.setValue(Tree::string("grpc"), "kind");
    EXPECT_THROW(APIRequest::fromJSON(grpc), DecodeError);

    Tree seqText = json;
    // No conversion from text to number takes place here.
    seqText.setValue(Tree::string("1"), "seq");
    EXPECT_THROW(APIRequest::fromJSON(seqText), DecodeError);

    // Beyond a double's range it would read as infinity, which could never be written again.
    Tree seqHuge = json;
    seqHuge.setValue(Tree::number("1e999"), "seq");
    EXPECT_THROW(APIRequest::fromJSON(seqHuge), DecodeError);

    Tree sourceObject = json;
    // Even a valid tree is refused, because the encoded form of source is a string.
    sourceObject.setValue(Tree::object({}), "source");
    EXPECT_THROW(APIRequest::fromJSON(sourceObject), DecodeError);
}

TEST(APIRequest, DecodeErrorsSayWhereTheProblemSits)
{
    Tree json = fullRequest().toJSON();
    // Points into json itself, so the assignment edits the tree in place. The pointer must not be
    // used once json is given a new value further down.
    Tree* enabled = (*(*json["body"])["form"]->arrayValue())[0]["enabled"];
    *enabled = Tree::string("yes");
    try {
        APIRequest::fromJSON(json);
        // Reached only if decoding went through, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE();
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), "body.form[0].enabled");
        EXPECT_EQ(std::string(error.what()),
            "Expected true or false but found a string (at \u201Cbody.form[0].enabled\u201D).");
    }
    json = fullRequest().toJSON();
    (*json["mcp"]).setValue(std::nullopt, "tool");
    try {
        APIRequest::fromJSON(json);
        ADD_FAILURE();
    } catch (const DecodeError& error) {
        // For a missing key the path names the object that lacks it, "mcp", and the key stands in
        // the message; for a wrong type the path runs down to the value itself.
        EXPECT_EQ(std::string(error.what()), "The key \u201Ctool\u201D is missing (at \u201Cmcp\u201D).");
    }
}

TEST(APIRequest, NonFiniteNumbersAreRefusedRatherThanWrittenUnreadable)
{
    for (const double bad : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        APIRequest seq = fullRequest();
        seq.seq = bad;
        EXPECT_THROW(seq.toJSON(), EncodeError);
        APIRequest timeout = fullRequest();
        // Negated, so that the timeout also covers negative infinity; a negated NaN is still NaN.
        timeout.settings.timeout = -bad;
        try {
            timeout.toJSON();
            ADD_FAILURE();
        } catch (const EncodeError& error) {
            // The message has to contain "Get user", which occurs in both the id and the name of
            // the request, so a reader can tell which request could not be written.
            EXPECT_NE(std::string(error.what()).find("Get user"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace vellumbry
