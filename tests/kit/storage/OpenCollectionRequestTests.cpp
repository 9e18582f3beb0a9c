/*
 * Pins reading a whole request file into an APIRequest and writing it back. A request read from a
 * file carries that file's tree as its source, and the writer falls back on it for parts whose
 * value has not changed, so the user's own layout and unknown keys survive. The tests therefore
 * read a file, change a field or two, and check that nothing else moved. A request built in memory
 * has no source and shows the writer's own layout.
 */
#include "storage/OpenCollectionRequest.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellumbry {
namespace {

using namespace OpenCollection;

Tree yaml(std::string_view text)
{
    return Tree::parseYAML(text);
}

// Throws when the text is no readable request, so a test fails with a message and does not
// dereference an empty optional. The id matters to the result: it supplies the name when the file
// gives none.
APIRequest read(std::string_view text, const std::string& id = "r.yml")
{
    const std::optional<APIRequest> request = readRequest(yaml(text), id);
    if (!request)
        throw std::runtime_error("no request");
    return *request;
}

TEST(OpenCollectionRequest, KindNameAndDefaults)
{
    // A type that is unknown or no text rejects the file, even with a usable http block beside it.
    EXPECT_FALSE(readRequest(yaml("{info: {type: grpc}, http: {url: x}}"), "r.yml"));
    EXPECT_FALSE(readRequest(yaml("{info: {type: true}}"), "r.yml"));

    // Without a type the block present decides the kind, and http goes before graphql when both
    // exist. The name comes from the last part of the id with .yml cut off; "a.yaml" keeps its
    // ending. A missing method is GET here but POST for graphql, and a given one is put in upper
    // case.
    const APIRequest socket = read("{websocket: {url: ws://h}}", "users/list.yml");
    EXPECT_EQ(socket.kind, RequestKind::websocket);
    EXPECT_EQ(socket.name, "list");
    EXPECT_EQ(socket.method, "GET");
    EXPECT_EQ(read("{graphql: {}}", "a.yaml").name, "a.yaml");
    EXPECT_EQ(read("{graphql: {}}").method, "POST");
    EXPECT_EQ(read("{http: {method: patch}, graphql: {}}").kind, RequestKind::http);
    EXPECT_EQ(read("{http: {method: patch}}").method, "PATCH");

    // A stated type wins over the block found: http is looked for, is absent, and leaves the url
    // empty.
    const APIRequest wrongBlock = read("{info: {type: http}, graphql: {url: x}}");
    EXPECT_EQ(wrongBlock.url, "");
    // The quoted '2' is a number, but ' 2' with its space is not, and 1e999 is not finite, so both
    // leave seq unset.
    EXPECT_EQ(read("{info: {seq: '2'}, http: {}}").seq, 2.0);
    EXPECT_EQ(read("{info: {seq: ' 2'}, http: {}}").seq, std::nullopt);
    EXPECT_EQ(read("{info: {seq: 1e999}, http: {}}").seq, std::nullopt);
    EXPECT_EQ(read("{info: {seq: 2.5, tags: [a, 1, {x: y}]}, http: {}}").tags, (std::vector<std::string> { "a", "1" }));
}

// Chosen to differ from what the writer would produce by itself: a quoted seq, a lower-case
// method, a body in a variant list, a nested token, docs as a mapping, and the unmodelled keys
// owner, x-custom and examples. If the writer stopped consulting the source, the tests below would
// fail.
const char* const requestFile = R"(
info:
  name: Get user
  type: http
  seq: "3"
  owner: platform
http:
  url: https://h/users
  method: get
  body:
    - selected: true
      body: {type: json, data: "{}"}
  auth: {type: bearer, bearer: {token: t}}
  x-custom: 1
runtime:
  scripts:
    - {type: tests, code: t()}
settings: {encodeUrl: true, timeout: 0, followRedirects: true, maxRedirects: 5, forwardAuthorizationHeader: true}
docs: {content: Reads a user., type: text/markdown}
examples: [{name: ok}]
)";

TEST(OpenCollectionRequest, AnUnchangedRequestIsWrittenAsItsSource)
{
    const APIRequest request = read(requestFile);
    EXPECT_EQ(writeRequest(request), yaml(requestFile));
}

TEST(OpenCollectionRequest, AChangeReplacesOnlyWhatChanged)
{
    APIRequest request = read(requestFile);
    request.url = "https://h/users/1";
    std::string expected = requestFile;
    expected.replace(expected.find("https://h/users"), 15, "https://h/users/1");
    EXPECT_EQ(writeRequest(request), yaml(expected));

    request.auth = Auth::bearer("new");
    request.scripts.tests.clear();
    request.seq = 2;
    request.docs = "Reads one user.";
    // The changed parts take the writer's own form: docs become a plain string, the token moves
    // beside type, and seq loses its quotes.
    const Tree written = writeRequest(request);
    EXPECT_EQ(*written["docs"], Tree::string("Reads one user."));
    EXPECT_EQ(*(*written["http"])["auth"], yaml("{type: bearer, token: new}"));
    // The tests script was the sole content of runtime, so clearing it removes the block and
    // leaves no empty mapping.
    EXPECT_EQ(written["runtime"], nullptr);
    EXPECT_EQ(*(*written["info"])["seq"], Tree::number("2"));
    EXPECT_EQ(*(*written["http"])["method"], Tree::string("get"));  // as the user wrote it, while it reads the same
}

TEST(OpenCollectionRequest, ChangingTheKindMovesTheBlock)
{
    APIRequest request = read(requestFile);
    request.kind = RequestKind::graphql;
    request.graphql = GraphQLBody { "{ me }", "" };
    // The method GET is carried over and does not become graphql's default POST. Empty variables
    // are left out of the body.
    const Tree written = writeRequest(request);
    EXPECT_EQ(written["http"], nullptr);
    ASSERT_TRUE(written["graphql"]);
    EXPECT_EQ(*(*written["graphql"])["body"], yaml("{query: '{ me }'}"));
    EXPECT_EQ(*(*written["graphql"])["method"], Tree::string("GET"));
    // Since a stated type wins over the block, this holds only if info.type was updated along with
    // the block.
    EXPECT_EQ(read(written.yamlText()).kind, RequestKind::graphql);

    // While the kind stays, a block of another kind is no part of the request: it stays as written.
    APIRequest wrongBlock = read("{info: {type: http}, graphql: {url: x}}");
    wrongBlock.url = "/a";
    // The url had no http block to go to, so one is added beside the untouched graphql block.
    EXPECT_EQ(writeRequest(wrongBlock), yaml("{info: {type: http}, http: {url: /a}, graphql: {url: x}}"));
}

TEST(OpenCollectionRequest, GraphQLVariablesGivenAsAMappingAreKept)
{
    const char* const file = R"(
info: {name: Q, type: graphql}
graphql:
  url: https://h/graphql
  body:
    query: "query { me }"
    variables: {id: 1, tags: [a]}
)";
    APIRequest request = read(file);
    // A mapping of variables is presented as JSON text indented by two spaces.
    EXPECT_EQ(request.graphql.variables, "{\n  \"id\": 1,\n  \"tags\": [\n    \"a\"\n  ]\n}");

    request.graphql.query = "query { you }";  // the variables stay as the user wrote them
    EXPECT_EQ(*(*writeRequest(request)["graphql"])["body"], yaml("{query: 'query { you }', variables: {id: 1, tags: [a]}}"));

    request.graphql.variables = "{\"id\": 2}";
    // Edited variables are written as the text given, spacing included, and are not turned back
    // into a mapping.
    EXPECT_EQ(*(*writeRequest(request)["graphql"])["body"], yaml("{query: 'query { you }', variables: '{\"id\": 2}'}"));
}

TEST(OpenCollectionRequest, WebSocketAndMCPKeepWhatWasReadFromThem)
{
    const char* const socketFile = R"(
info: {name: S, type: websocket}
websocket:
  url: ws://h
  method: POST
  params: [{name: room, value: "1", type: query}]
  message: {type: text, data: hi}
settings: {timeout: 0, keepAliveInterval: 5}
)";
    APIRequest socket = read(socketFile);
    ASSERT_EQ(socket.params.size(), 1u);
    socket.url = "ws://other";
    // The url change rewrites part of the block; reading the result again shows that method,
    // params and messages were not lost with it.
    const APIRequest reread = read(writeRequest(socket).yamlText());
    EXPECT_EQ(reread.params, socket.params);
    EXPECT_EQ(reread.method, "POST");
    EXPECT_EQ(reread.messages, socket.messages);
    // Unchanged settings are kept as they stood: the missing defaults are not filled in and
    // keepAliveInterval stays.
    EXPECT_EQ(*writeRequest(socket)["settings"], yaml("{timeout: 0, keepAliveInterval: 5}"));

    APIRequest mcp("m.yml", "M", RequestKind::mcp, "GET", "");
    mcp.params = { Param("a", "b") };
    mcp.mcp.command = "node";
    mcp.mcp.transport = MCPTransport::stdio;
    // With no source to follow, the transport is spelled out although the command would imply it,
    // and the inherited auth is written too.
    const Tree written = writeRequest(mcp);
    EXPECT_EQ(*written["mcp"], yaml("{transport: stdio, params: [{name: a, value: b, type: query}], command: node, auth: inherit}"));
    EXPECT_EQ(read(written.yamlText(), "m.yml").params, mcp.params);
}

TEST(OpenCollectionRequest, AnMCPBlockChangesOnlyWhatChanged)
{
    const std::string mcpFile = R"(
info: {name: M, type: mcp}
mcp:
  command: node
  args: [server.js]
  call:
    tool: echo
    arguments:
      text: hello
)";
    // Each case makes one kind of change and gives the whole mcp block expected. Tool and
    // arguments are kept separately: a new tool leaves the arguments mapping alone, while new
    // arguments become text beside the old tool. The transport is implied by the command and gets
    // written once it differs, as with sse. With tool and arguments both empty, call goes away.
    const struct {
        std::string name;
        std::function<void(APIRequest&)> change;
        std::string expected;  // the block written
    } cases[] = {
        { "the docs", [](APIRequest& r) { r.docs = "Echoes."; },
            "{command: node, args: [server.js], call: {tool: echo, arguments: {text: hello}}}" },
        { "the tool", [](APIRequest& r) { r.mcp.tool = "shout"; },
            "{command: node, args: [server.js], call: {tool: shout, arguments: {text: hello}}}" },
        { "the arguments", [](APIRequest& r) { r.mcp.arguments = "{\"text\": \"bye\"}"; },
            "{command: node, args: [server.js], call: {tool: echo, arguments: '{\"text\": \"bye\"}'}}" },
        { "the transport", [](APIRequest& r) { r.mcp.transport = MCPTransport::sse; },
            "{transport: sse, command: node, args: [server.js], call: {tool: echo, arguments: {text: hello}}}" },
        { "the call cleared", [](APIRequest& r) { r.mcp.tool.clear(), r.mcp.arguments.clear(); },
            "{command: node, args: [server.js]}" },
    };
    for (const auto& example : cases) {
        // Read anew for each case so that changes do not pile up.
        APIRequest request = read(mcpFile);
        ASSERT_EQ(request.mcp.transport, MCPTransport::stdio);
        example.change(request);
        const Tree written = writeRequest(request);
        EXPECT_EQ(*written["mcp"], yaml(example.expected)) << example.name;
        APIRequest reread = read(written.yamlText());
        // The reread request holds the newly written tree as its source, which differs from the
        // original by design, so it is aligned before the other fields are compared.
        reread.source = request.source;
        EXPECT_EQ(reread, request) << example.name;
    }
}

TEST(OpenCollectionRequest, ANewRequestIsWrittenInTheFilesOrder)
{
    APIRequest request("r.yml", "New", RequestKind::http, "post", "https://h");
    request.body = Body::json("{}");
    request.assertions = { Assertion("res.status", "eq", "200") };
    // Besides the given fields, the inherited auth and the full default settings are written, and
    // the method is put in upper case. The missing seq and docs leave no keys.
    EXPECT_EQ(writeRequest(request), yaml(R"(
info: {name: New, type: http}
http: {method: POST, url: "https://h", body: {type: json, data: "{}"}, auth: inherit}
runtime: {assertions: [{expression: res.status, operator: eq, value: "200"}]}
settings: {encodeUrl: true, timeout: 0, followRedirects: true, maxRedirects: 5}
)"));
}

}  // namespace
}  // namespace vellumbry
