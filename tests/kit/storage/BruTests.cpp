/*
 * Reads requests, folders and environments from Bru text and compares them with the model. The
 * text is first split into blocks, from which the body and auth readers pick those that fit a
 * mode; the file name supplies a missing name. Details the model has no field for are kept in raw
 * or source trees shaped like the YAML form, and a caller's list can collect the names of such
 * parts. The tests therefore check these trees apart from the plain values.
 */
#include "storage/Bru.h"

#include "storage/OpenCollection.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Unwraps the optional for tests that need a request. Text of an unsupported kind gives none, and
// the throw then fails the test with a message instead of dereferencing an empty optional.
APIRequest read(std::string_view text, const std::string& id = "users/Get user.bru")
{
    std::optional<APIRequest> request = Bru::readRequest(text, id);
    if (!request)
        throw std::runtime_error("no request");
    return *request;
}

TEST(BruRequest, ReadsAWholeRequestFile)
{
    const APIRequest request = read(R"(meta {
  name: Get user
  type: http
  seq: 2
  tags: [
    smoke,
    slow
  ]
}

get {
  url: {{baseUrl}}/users/:id
  body: json
  auth: apikey
}

params:query {
  a: 1
}
query {
  ~b: 2
}
params:path {
  id: 7
}
headers {
  X-Old: 1
}
headers {
  Accept: application/json
  ~X-Debug: 1
}
auth:apikey {
  key: k
  value: v
  placement: queryparams
}
body:json {
  {
    "a": 1
  }
}
vars:pre-request {
  ~x: 1
}
assert {
  res.status: eq 200
  res.body: isJson
  ~res.body.name: contains two words
}
script:pre-request {
  before();
}
tests {
  t();
}
settings {
  encodeUrl: TRUE
  timeout: 1500
  followRedirects: false
  maxRedirects: 3.5
}
docs {
  Some docs.
}
)");
    EXPECT_EQ(request.kind, RequestKind::http);
    EXPECT_EQ(request.name, "Get user");
    EXPECT_EQ(request.seq, 2.0);
    EXPECT_EQ(request.tags, (std::vector<std::string> { "smoke", "slow" }));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "{{baseUrl}}/users/:id");
    // The blocks "params:query" and "query" both feed the same list, so a and b are both kept,
    // followed by the path parameter. A leading ~ leaves a row in the list but turns it off.
    EXPECT_EQ(request.params,
        (std::vector<Param> { Param("a", "1"), Param("b", "2", Param::Kind::query, false),
            Param("id", "7", Param::Kind::path) }));
    // Of two headers blocks in a request the last one counts, so X-Old is gone. Folders do it the
    // other way round.
    EXPECT_EQ(request.headers,
        (std::vector<KeyValue> { KeyValue("Accept", "application/json"), KeyValue("X-Debug", "1", false) }));
    EXPECT_EQ(request.auth, Auth::apikey("k", "v", Auth::Placement::query));
    // The two spaces that indent the block's content are taken off each line; the JSON's own
    // indentation stays.
    EXPECT_EQ(request.body, Body::json("{\n  \"a\": 1\n}"));
    EXPECT_EQ(request.variables, (std::vector<Variable> { Variable("x", "1", false) }));
    // The first word after the colon is the operator and the rest is the value, so "contains two
    // words" gives "contains" and "two words". An operator standing alone gets an empty value.
    EXPECT_EQ(request.assertions,
        (std::vector<Assertion> { Assertion("res.status", "eq", "200"), Assertion("res.body", "isJson", ""),
            Assertion("res.body.name", "contains", "two words", false) }));
    EXPECT_EQ(request.scripts.beforeRequest, "before();");
    EXPECT_EQ(request.scripts.tests, "t();");
    // The file says TRUE in capitals, which is not taken as true.
    EXPECT_FALSE(request.settings.encodeURL);
    EXPECT_EQ(request.settings.timeout, 1500);
    EXPECT_FALSE(request.settings.followRedirects);
    // 3.5 is not a whole number. It is neither rounded nor cut to 3, and the setting comes out as
    // 5.
    EXPECT_EQ(request.settings.maxRedirects, 5);
    EXPECT_EQ(request.docs, "Some docs.");
    EXPECT_EQ(request.source, std::nullopt);
}

TEST(BruRequest, KindsMethodsAndNames)
{
    // An unsupported type gives no request rather than an exception. An empty file, in contrast,
    // is a valid GET request named after the file, without folder or extension.
    EXPECT_FALSE(Bru::readRequest("meta {\n  type: grpc\n}\n", "a.bru"));
    const APIRequest bare = read("", "dir/Plain.bru");
    EXPECT_EQ(bare.name, "Plain");
    EXPECT_EQ(bare.method, "GET");
    EXPECT_EQ(bare.kind, RequestKind::http);

    // The default method depends on the blocks: a GraphQL request with an http block but no method
    // is a GET, and one with no method block at all is a POST.
    EXPECT_EQ(read("meta {\n  type: graphql\n}\nhttp {\n  url: x\n}\n").method, "GET");
    EXPECT_EQ(read("meta {\n  type: graphql\n}\n").method, "POST");
    EXPECT_EQ(read("http {\n  method: patch\n}\n").method, "PATCH");
    // A name row that is present but empty is kept as an empty name; the file name steps in only
    // when the row is missing. 1e999 is too large for a double, so the sequence number is dropped.
    EXPECT_EQ(read("meta {\n  name:\n  seq: 1e999\n}\n").name, "");
    EXPECT_EQ(read("meta {\n  seq: 1e999\n}\n").seq, std::nullopt);

    const APIRequest graphql = read("meta {\n  type: graphql\n}\nbody:graphql {\n  { me }\n}\n"
                                    "body:graphql:vars {\n  {}\n}\n");
    // A GraphQL request keeps its query and variables in a field of their own, so the ordinary
    // body stays at none.
    EXPECT_EQ(graphql.graphql, (GraphQLBody { "{ me }", "{}" }));
    EXPECT_EQ(graphql.body.mode, Body::Mode::none);
}

TEST(BruRequest, WebSocketMessages)
{
    // In the first message the row turned off with ~ still counts and, coming first, wins over
    // "second". The text between the triple quotes loses its indentation. In the second message
    // the unknown type falls back to text.
    const APIRequest socket = read(R"(meta {
  type: ws
}
ws {
  url: ws://h
  auth: bearer
}
auth:bearer {
  token: t
}
body:ws {
  ~name: first
  name: second
  type: json
  content: '''
    {"a": 1}
  '''
}
body:ws {
  type: nope
  selected: false
}
)");
    EXPECT_EQ(socket.kind, RequestKind::websocket);
    EXPECT_EQ(socket.url, "ws://h");
    EXPECT_EQ(socket.auth, Auth::bearer("t"));
    // A message without a "selected" row is not selected, as in the format's own reader.
    EXPECT_EQ(socket.messages,
        (std::vector<WSMessage> { WSMessage("first", WSMessage::Kind::json, "{\"a\": 1}", false),
            WSMessage("", WSMessage::Kind::text, "", false) }));
}

TEST(BruRequest, BodyRowsWithFilesAndContentTypes)
{
    const std::vector<Bru::Block> blocks = Bru::blocks(R"(body:multipart-form {
  photo: @file(a.png|b.png) @contentType(image/png)
  ~note: hello
}
body:file {
  file: @file(r.pdf) @contentType(application/pdf)
  ~file: @file(r.txt)
  other: not a file
}
)");
    // The mode is named multipartForm while its block is spelled multipart-form, so the reader has
    // to map one to the other.
    const Body multipart = Bru::body("multipartForm", blocks);
    ASSERT_EQ(multipart.multipart.size(), 2u);
    // The bar inside @file(...) separates paths, so a.png|b.png becomes two files in one field.
    // @contentType is taken off the value and stored by itself.
    EXPECT_EQ(multipart.multipart[0],
        MultipartField("photo", "", { "a.png", "b.png" }, true, "image/png"));
    EXPECT_EQ(multipart.multipart[1], MultipartField("note", "hello", {}, false, std::nullopt, false));
    // The ~ here means that the file is not the selected one. The row "other" has no @file and is
    // left out.
    EXPECT_EQ(Bru::body("file", blocks).files,
        (std::vector<FileVariant> { FileVariant("r.pdf", "application/pdf", true), FileVariant("r.txt", "", false) }));
    // The blocks hold nothing for this mode, so the result is an empty body rather than an error.
    EXPECT_EQ(Bru::body("graphql", blocks), Body {});
}

TEST(BruRequest, AuthOfOtherKindsKeepsItsRows)
{
    const std::vector<Bru::Block> blocks = Bru::blocks("auth:awsv4 {\n  region: eu\n  type: v2\n  accessKeyId: k\n  ~off: x\n}\n");
    const Auth auth = Bru::auth("awsv4", blocks);
    EXPECT_EQ(auth.mode, Auth::Mode::other);
    // A mode without fields of its own keeps its rows in raw. The type there is the mode's name
    // and must not be overwritten by the row "type: v2". The row turned off with ~ is left out.
    EXPECT_EQ(auth.raw, Tree::object({ Tree::Pair { "type", Tree::string("awsv4") },
                            Tree::Pair { "accessKeyId", Tree::string("k") }, Tree::Pair { "region", Tree::string("eu") } }));
    // Without a mode the result is none, even though the blocks contain an auth block.
    EXPECT_EQ(Bru::auth(std::nullopt, blocks), Auth::none());
}

TEST(BruFolder, DefaultsFromAuthBlocks)
{
    // No row names a mode here; the auth:basic block alone decides it. Of the two headers blocks a
    // folder takes the first, unlike a request, which takes the last.
    const Bru::FolderFile basic = Bru::readFolder("auth:basic {\n  username: u\n  password: p\n}\n"
                                                  "headers {\n  A: 1\n}\nheaders {\n  B: 2\n}\n");
    EXPECT_EQ(basic.defaults.auth, Auth::basic("u", "p"));
    EXPECT_EQ(basic.defaults.headers, (std::vector<KeyValue> { KeyValue("A", "1") }));
    EXPECT_EQ(basic.name, std::nullopt);
    EXPECT_EQ(Bru::readFolder("auth {\n  mode: inherit\n}\n").defaults.auth, Auth::inherit());
    EXPECT_EQ(Bru::readFolder("").defaults.auth, Auth::none());
    const Bru::FolderFile named = Bru::readFolder("meta {\n  name: Users\n  seq: 4\n}\ndocs {\n  d\n}\n");
    EXPECT_EQ(named.name, "Users");
    EXPECT_EQ(named.seq, 4.0);
    EXPECT_EQ(named.docs, "d");
}

TEST(BruEnvironment, PlainAndSecretVariables)
{
    // Only the first vars block is read, so "ignored" does not appear. The entries of the secret
    // list may be separated by commas or line ends, so "a, b" gives two variables.
    const APIEnvironment environment = Bru::readEnvironment(
        "vars {\n  host: h\n  ~port: 1\n}\nvars {\n  ignored: x\n}\nvars:secret [\n  apiKey,\n  ~oldKey\n  a, b\n]\ncolor {\n}\n",
        "Staging.bru");
    // The id takes the .yml ending although the file read is a .bru, while the name drops the
    // ending.
    EXPECT_EQ(environment.id, "Staging.yml");
    EXPECT_EQ(environment.name, "Staging");
    EXPECT_EQ(environment.color, std::nullopt);
    // Secrets have an empty value because the file lists just their names. The last two arguments
    // are enabled and secret, so ~oldKey is a secret that is turned off.
    EXPECT_EQ(environment.variables,
        (std::vector<Variable> { Variable("host", "h"), Variable("port", "1", false), Variable("apiKey", "", true, true),
            Variable("oldKey", "", false, true), Variable("a", "", true, true), Variable("b", "", true, true) }));
}

TEST(BruRequest, DescriptionsAndTypesCarryOverInTheYAMLForm)
{
    std::vector<std::string> unused;
    const std::optional<APIRequest> request = Bru::readRequest(R"(meta {
  name: Upload
}
post {
  url: /u
  body: multipartForm
}
headers {
  @description('who')
  X-Client: v
}
params:query {
  @description('   ')
  page: 1
}
body:multipart-form {
  @description('the picture')
  photo: @file(a.png)
  note: hi
}
vars:pre-request {
  @number
  @description('how many')
  ~count: 42
  @local: x
}
vars:post-response {
  @description('from the answer')
  userId: res.body.id
  @local: res.body.x
}
assert {
  res.status: eq 200
  @description('named')
  res.body.name: isString
}
)",
        "Upload.bru", &unused);
    ASSERT_TRUE(request);
    // Where the model has a field, it holds the description; where not, the source keeps it.
    EXPECT_EQ(request->headers, (std::vector<KeyValue> { KeyValue("X-Client", "v", true, "who") }));
    // A description of nothing but spaces counts as none.
    EXPECT_EQ(request->params.at(0).description, std::nullopt);
    const Variable& count = request->variables.at(0);
    // This comparison holds although count has a raw tree and the expected value was built without
    // one, so raw needs the check of its own below.
    EXPECT_EQ(count, Variable("count", "42", false));
    EXPECT_EQ(count.raw, Tree::parseYAML("{name: count, value: {type: number, data: '42'}, description: how many, "
                                         "disabled: true}"));
    // The @ in "@local: x" belongs to the row's name and not to an annotation line. The variable
    // is called "local" and needs no raw tree.
    EXPECT_EQ(request->variables.at(1), Variable("local", "x"));
    EXPECT_EQ(request->variables.at(1).raw, std::nullopt);
    // The list names kinds of content, not single rows: the block has two post-response variables
    // but they make one entry.
    EXPECT_EQ(unused, (std::vector<std::string> { "post-response variables", "assertion descriptions",
                          "body row descriptions" }));
    ASSERT_TRUE(request->source);
    const Tree& source = *request->source;
    // Post-response variables become set-variable actions in the source. A plain row gets the
    // scope runtime, and one marked @local gets the scope request.
    EXPECT_EQ(*(*(*source["runtime"])["actions"]).arrayValue(), *Tree::parseYAML(R"(
- type: set-variable
  phase: after-response
  selector: {expression: res.body.id, method: jsonq}
  variable: {name: userId, scope: runtime}
  description: from the answer
- type: set-variable
  phase: after-response
  selector: {expression: res.body.x, method: jsonq}
  variable: {name: local, scope: request}
)").arrayValue());
    EXPECT_EQ((*(*source["runtime"])["assertions"]).arrayValue()->at(1),
        Tree::parseYAML("{expression: res.body.name, operator: isString, description: named}"));
    EXPECT_EQ((*(*(*source["http"])["body"])["data"]).arrayValue()->at(0),
        Tree::parseYAML("{name: photo, type: file, value: [a.png], description: the picture}"));
    // The source reads back as the request itself, so writing it changes nothing else.
    EXPECT_EQ(OpenCollection::readRequest(source, "Upload.bru"), request);

    // A request with nothing the model lacks has no source, as before.
    unused = { "stale" };
    // The list starts out with "stale" to show that a read clears it first, even when it has
    // nothing to report.
    EXPECT_EQ(Bru::readRequest("get {\n  url: /a\n}\n", "A.bru", &unused)->source, std::nullopt);
    EXPECT_TRUE(unused.empty());
}

TEST(BruRequest, OAuth2TakesTheNamesOfTheYAMLForm)
{
    // Each case pairs Bru rows with the YAML form they should become. The grant type "password"
    // turns into resource_owner_password_credentials, and "token_placement: url" into a query
    // placement named access_token. Settings that are not given are filled in: the token goes in
    // the header with an empty prefix, and fetching is automatic. The implicit flow drops the
    // client secret and has no refresh setting.
    const struct {
        std::string rows;
        std::string expected;  // the auth as the YAML form gives it
    } cases[] = {
        { "grant_type: client_credentials\n  access_token_url: /t\n  client_id: app\n  client_secret: s\n  scope: read",
            R"({type: oauth2, flow: client_credentials, accessTokenUrl: /t,
                credentials: {clientId: app, clientSecret: s, placement: body}, scope: read,
                tokenConfig: {id: credentials, placement: {header: ''}, source: access_token},
                settings: {autoFetchToken: true, autoRefreshToken: false}})" },
        { "grant_type: password\n  access_token_url: /t\n  username: ada\n  password: pw\n  token_placement: url\n"
          "  auto_refresh_token: true",
            R"({type: oauth2, flow: resource_owner_password_credentials, accessTokenUrl: /t,
                credentials: {placement: body}, resourceOwner: {username: ada, password: pw},
                tokenConfig: {id: credentials, placement: {query: access_token}, source: access_token},
                settings: {autoFetchToken: true, autoRefreshToken: true}})" },
        { "grant_type: authorization_code\n  authorization_url: /a\n  callback_url: /c\n  access_token_url: /t\n"
          "  client_id: app\n  state: xyz\n  pkce: true\n  token_header_prefix: Token",
            R"({type: oauth2, flow: authorization_code, authorizationUrl: /a, accessTokenUrl: /t, callbackUrl: /c,
                credentials: {clientId: app, placement: body},
                additionalParameters: {authorizationRequest: [{name: audience, value: api, placement: query}]},
                state: xyz, pkce: {},
                tokenConfig: {id: credentials, placement: {header: Token}, source: access_token},
                settings: {autoFetchToken: true, autoRefreshToken: false}})" },
        { "grant_type: implicit\n  authorization_url: /a\n  client_id: app\n  client_secret: unused",
            R"({type: oauth2, flow: implicit, authorizationUrl: /a, credentials: {clientId: app},
                additionalParameters: {authorizationRequest: [{name: audience, value: api, placement: query}]},
                tokenConfig: {id: credentials, placement: {header: ''}, source: access_token},
                settings: {autoFetchToken: true}})" },
        // A grant type the YAML form has no flow for keeps the rows as written.
        { "grant_type: device\n  client_id: app", "{type: oauth2, client_id: app, grant_type: device}" },
    };
    for (const auto& example : cases) {
        // The block with the audience parameter is added to every case. It may show up only in the
        // authorization_code and implicit results, since the other flows here send no
        // authorization request.
        const std::vector<Bru::Block> blocks = Bru::blocks("auth:oauth2 {\n  " + example.rows
            + "\n}\nauth:oauth2:additional_params:auth_req:queryparams {\n  audience: api\n}\n");
        const Auth auth = Bru::auth("oauth2", blocks);
        EXPECT_EQ(auth.mode, Auth::Mode::other) << example.rows;
        EXPECT_EQ(auth.raw, Tree::parseYAML(example.expected)) << example.rows;
    }
}

TEST(BruEnvironment, TypesAndDescriptionsOfVariables)
{
    const APIEnvironment environment = Bru::readEnvironment("vars {\n  @boolean\n  debug: false\n  host: h\n}\n"
                                                            "vars:secret [\n  @description('the key')\n  apiKey,\n"
                                                            "  @number\n  ~pin\n]\n",
        "Local.bru");
    ASSERT_EQ(environment.variables.size(), 4u);
    // The data stays the text 'false' as written; the annotation adds only its type. It applies to
    // the next row alone, so host has no raw tree.
    EXPECT_EQ(environment.variables[0].raw, Tree::parseYAML("{name: debug, value: {type: boolean, data: 'false'}}"));
    EXPECT_EQ(environment.variables[1].raw, std::nullopt);
    EXPECT_EQ(environment.variables[2].raw, Tree::parseYAML("{secret: true, name: apiKey, description: the key}"));
    EXPECT_EQ(environment.variables[3], Variable("pin", "", false, true));
    // A secret has no value to carry the type, so the type stands beside the name instead of
    // inside a value as for debug.
    EXPECT_EQ(environment.variables[3].raw, Tree::parseYAML("{secret: true, name: pin, type: number, disabled: true}"));
}

}  // namespace
}  // namespace vellumbry
