/*
 * Checks how parsed Insomnia nodes turn into requests, folder defaults, variables and WebSocket
 * messages. YAML text is parsed into a Tree, passed to one converter, and the result is compared
 * with a value built by hand. Scripts and two settings are separate arguments instead of being
 * read from the node. Converters also add to a Tally passed by reference, which collects script
 * and tag counts, notes and secret names, so tests that check those keep their own Tally.
 */
#include "importers/InsomniaConversion.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Insomnia::Tally;

// The four nullopt arguments stand, in order, for the before-request script, the after-response
// script, the URL encoding setting and the redirect setting. Leaving them out gives the defaults.
APIRequest httpRequest(std::string_view yaml, Tally& tally)
{
    return Insomnia::request(
        Tree::parseYAML(yaml), RequestKind::http, std::nullopt, std::nullopt, std::nullopt, std::nullopt, tally);
}

// For tests that look only at the request: the counts go into a local Tally and are dropped.
APIRequest httpRequest(std::string_view yaml)
{
    Tally tally;
    return httpRequest(yaml, tally);
}

TEST(InsomniaConversion, RequestDefaultsWithoutMembers)
{
    Tally tally;
    // A node that isn't an object must still give a usable request, named "Untitled" with method
    // GET, and must leave the Tally untouched.
    const APIRequest request = Insomnia::request(Tree::string("not an object"), RequestKind::http, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, tally);
    APIRequest expected("", "Untitled", RequestKind::http, "GET", "");
    EXPECT_EQ(request, expected);
    EXPECT_EQ(tally, Tally());
}

TEST(InsomniaConversion, RequestFieldsSettingsAndScripts)
{
    Tally tally;
    // Seven header rows go in and four come out. The row with an empty name, the one without a
    // name and the plain text row are dropped. As with authentication, the text "TRUE" disables a
    // row but the number 1 doesn't.
    const Tree node = Tree::parseYAML(R"(
name: Create {{ _.thing }}
method: post
url: "{{ _.base }}/things"
headers:
  - {name: Content-Type, value: application/json}
  - {name: X-Off, value: "1", disabled: "TRUE", description: why}
  - {name: X-On, value: "1", disabled: 1, description: ""}
  - {name: "", value: dropped}
  - just text
  - {value: no name}
  - {name: "{{ _.header_name }}", value: "{% uuid %}"}
authentication: {type: bearer, token: "{{ _.token }}"}
description: top level wins
meta: {description: under meta}
)");
    // The first script is only whitespace, so it ends up empty and isn't counted; that is why
    // scriptCount is 1 although two scripts are passed.
    const APIRequest request
        = Insomnia::request(node, RequestKind::http, "  \n", "insomnia.test('ok', () => {});", false, "off", tally);
    // The name keeps its template text as written, while the URL, header names and values, and the
    // token are converted.
    EXPECT_EQ(request.name, "Create {{ _.thing }}");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "{{base}}/things");
    const std::vector<KeyValue> headers { { "Content-Type", "application/json" }, { "X-Off", "1", false, "why" },
        { "X-On", "1", true, std::nullopt }, { "{{header_name}}", "{{$randomUUID}}" } };
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.headers[1].description, "why");
    // An empty description is read as no description, not as an empty string.
    EXPECT_EQ(request.headers[2].description, std::nullopt);
    EXPECT_EQ(request.auth, Auth::bearer("{{token}}"));
    EXPECT_EQ(request.docs, "top level wins");
    EXPECT_EQ(request.scripts.beforeRequest, "");
    EXPECT_EQ(request.scripts.afterResponse, "insomnia.test('ok', () => {});");
    EXPECT_FALSE(request.settings.encodeURL);
    EXPECT_FALSE(request.settings.followRedirects);
    EXPECT_EQ(tally.scriptCount, 1);
    // The uuid tag became a built-in variable, so nothing was kept as text and the count stays at
    // zero.
    EXPECT_EQ(tally.templateTagCount, 0);

    // An empty authentication map means inherit from the folder, not No Auth. The description
    // under meta is used here because there is none at the top level; the request above has both,
    // and the top level wins.
    const APIRequest plain = httpRequest("{meta: {description: under meta}, authentication: {}}");
    EXPECT_EQ(plain.docs, "under meta");
    EXPECT_EQ(plain.auth, Auth::inherit());
    EXPECT_TRUE(plain.settings.encodeURL);
    EXPECT_TRUE(plain.settings.followRedirects);
    // The value "off" stops redirects in the request above, but "OFF" doesn't, so the comparison
    // is case-sensitive. Other values and a missing one leave redirects on.
    for (const std::string redirects : { "on", "global", "OFF" }) {
        Tally unused;
        EXPECT_TRUE(
            Insomnia::request(node, RequestKind::http, std::nullopt, std::nullopt, std::nullopt, redirects, unused)
                .settings.followRedirects);
    }
}

TEST(InsomniaConversion, WebSocketRequestsKeepGetAndNoBody)
{
    Tally tally;
    // The node asks for POST and carries a JSON body on purpose: both have to be ignored for a
    // WebSocket request.
    const APIRequest request = Insomnia::request(
        Tree::parseYAML("{method: post, url: 'wss://h/s', body: {mimeType: application/json, text: '{}'}}"),
        RequestKind::websocket, std::nullopt, std::nullopt, std::nullopt, std::nullopt, tally);
    EXPECT_EQ(request.kind, RequestKind::websocket);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body.mode, Body::Mode::none);
}

TEST(InsomniaConversion, QueryAndPathParameters)
{
    const APIRequest request = httpRequest(R"(
url: "https://h/users/:id/posts/:post?a=1#top"
parameters:
  - {name: b, value: "2"}
  - {name: c, value: "3", disabled: true}
  - {name: "{{ _.n }}", value: "{{ _.v }}", description: note}
pathParameters:
  - {name: id, value: "7"}
  - {name: id, value: "8"}
  - {name: unused, value: "9"}
)");
    // The query already in the URL comes first, then the parameter rows, then the path parameters.
    // Path entries follow the placeholders in the URL: id takes the first matching row, 7 and not
    // 8, post gets an empty value because no row names it, and the row called unused is dropped.
    const std::vector<Param> expected { { "a", "1" }, { "b", "2" }, { "c", "3", Param::Kind::query, false },
        { "{{n}}", "{{v}}", Param::Kind::query, true, "note" }, { "id", "7", Param::Kind::path },
        { "post", "", Param::Kind::path } };
    EXPECT_EQ(request.params, expected);
    EXPECT_EQ(request.params[3].description, "note");
    // The disabled row c stays in the parameter list but is left out of the URL. Enabled rows are
    // added after a=1 and before the fragment, so #top remains last.
    EXPECT_EQ(request.url, "https://h/users/:id/posts/:post?a=1&b=2&{{n}}={{v}}#top");
    // Rebuilding the query drops the empty piece between the two ampersands and the equals sign of
    // an empty value: x=, nothing, y becomes x&y.
    EXPECT_EQ(httpRequest("url: 'h?x=&&y'").url, "h?x&y");
}

// For cases that end in Body::Mode::none, raw is expected to be empty too.
struct BodyCase {
    std::string yaml;
    Body::Mode mode;
    std::string raw;
};

TEST(InsomniaConversion, RawBodiesByMimeType)
{
    // Text decides before a file name or form rows do, so the octet-stream case with text: wins
    // becomes a text body. Empty text still makes a JSON body when the type says JSON, but without
    // a type it means no body, and a JSON type without any text also means no body. The MIME type
    // is matched without case, and a charset after the semicolon doesn't stop JSON from being
    // recognised.
    const std::vector<BodyCase> cases {
        { "{mimeType: application/json, text: '{\"a\": \"{{ _.x }}\"}'}", Body::Mode::json, "{\"a\": \"{{x}}\"}" },
        { "{mimeType: 'application/json; charset=utf-8', text: '{}'}", Body::Mode::json, "{}" },
        { "{mimeType: Application/XML, text: <a/>}", Body::Mode::xml, "<a/>" },
        { "{mimeType: text/plain, text: hi}", Body::Mode::text, "hi" },
        { "{text: hi}", Body::Mode::text, "hi" },
        { "{mimeType: application/json, text: ''}", Body::Mode::json, "" },
        { "{mimeType: 'application/x-www-form-urlencoded; charset=utf-8', text: a=1, params: [{name: x}]}",
            Body::Mode::text, "a=1" },
        { "{mimeType: application/octet-stream, fileName: /tmp/a.bin, text: wins}", Body::Mode::text, "wins" },
        { "{text: ''}", Body::Mode::none, "" },
        { "{mimeType: application/json}", Body::Mode::none, "" },
        { "{}", Body::Mode::none, "" },
        { "not an object", Body::Mode::none, "" },
    };
    for (const BodyCase& test : cases) {
        const APIRequest request = httpRequest("body: " + test.yaml);
        EXPECT_EQ(request.body.mode, test.mode) << test.yaml;
        EXPECT_EQ(request.body.raw, test.raw) << test.yaml;
        EXPECT_EQ(request.kind, RequestKind::http) << test.yaml;
    }
}

TEST(InsomniaConversion, FormMultipartAndFileBodies)
{
    // The row with an empty name is dropped, while the disabled row b is kept with its flag off.
    const APIRequest form = httpRequest(R"(
body:
  mimeType: application/x-www-form-urlencoded
  params: [{name: a, value: "{{ _.a }}"}, {name: b, value: "2", disabled: true}, {name: ""}]
)");
    EXPECT_EQ(form.body.mode, Body::Mode::formURLEncoded);
    const std::vector<KeyValue> rows { { "a", "{{a}}" }, { "b", "2", false } };
    EXPECT_EQ(form.body.form, rows);

    // Six rows give four fields. Unlike a URL-encoded form, multipart keeps a row whose name is
    // empty, but a row with no name key and the bare 12 are dropped. A file row ignores its value,
    // and without a fileName it keeps an empty list of paths.
    const APIRequest multipart = httpRequest(R"(
body:
  mimeType: multipart/form-data
  params:
    - {name: title, value: "{{ _.title }}"}
    - {name: upload, type: file, fileName: /home/me/photo.png, value: ignored}
    - {name: empty file, type: file}
    - {name: "", value: nameless, disabled: true}
    - {value: no name at all}
    - 12
)");
    EXPECT_EQ(multipart.body.mode, Body::Mode::multipart);
    // The fourth argument marks a file field and the last one is the enabled flag, so the final
    // row is a disabled text field.
    const std::vector<MultipartField> fields { MultipartField("title", "{{title}}"),
        MultipartField("upload", "", { "/home/me/photo.png" }, true), MultipartField("empty file", "", {}, true),
        MultipartField("", "nameless", {}, false, std::nullopt, false) };
    EXPECT_EQ(multipart.body.multipart, fields);
    EXPECT_FALSE(multipart.body.multipart[3].enabled);
    EXPECT_TRUE(multipart.body.multipart[1].isFile);

    // The MIME type comes out in lower case, while the relative path is kept as written.
    const APIRequest file = httpRequest("body: {mimeType: Image/PNG, fileName: ./logo.png}");
    EXPECT_EQ(file.body.mode, Body::Mode::file);
    // ASSERT stops the test here, because indexing an empty list below would be undefined
    // behaviour.
    ASSERT_EQ(file.body.files.size(), 1U);
    EXPECT_EQ(file.body.files[0].path, "./logo.png");
    EXPECT_EQ(file.body.files[0].contentType, "image/png");
    EXPECT_TRUE(file.body.files[0].selected);
}

TEST(InsomniaConversion, GraphQLBodies)
{
    // GraphQL goes out as POST even though the node says GET; the PUT further down is left alone.
    // An empty variables object becomes an empty string instead of "{}".
    const APIRequest get = httpRequest(R"(
method: GET
body:
  mimeType: application/graphql
  text: '{"query": "query { user(id: \"{{ _.id }}\") { name } }", "variables": {}}'
)");
    EXPECT_EQ(get.kind, RequestKind::graphql);
    EXPECT_EQ(get.method, "POST");
    EXPECT_EQ(get.graphql.query, "query { user(id: \"{{id}}\") { name } }");
    EXPECT_EQ(get.graphql.variables, "");
    EXPECT_EQ(get.body.mode, Body::Mode::none);

    const APIRequest put = httpRequest(R"(
method: put
body:
  mimeType: application/graphql
  text: '{"query": "q", "variables": {"id": "{{ _.id }}", "n": [1, 2]}}'
)");
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.graphql.query, "q");
    // Variables are written out again with two-space indentation, so the one-line input comes back
    // spread over several lines, with its template converted.
    EXPECT_EQ(put.graphql.variables, "{\n  \"id\": \"{{id}}\",\n  \"n\": [\n    1,\n    2\n  ]\n}");

    // Text that isn't JSON is taken as the query itself.
    const APIRequest notJSON = httpRequest("body: {mimeType: application/graphql, text: '{ me { id } }'}");
    EXPECT_EQ(notJSON.graphql.query, "{ me { id } }");
    EXPECT_EQ(notJSON.graphql.variables, "");

    // JSON without a query member is handled the same way: the whole text becomes the query and no
    // variables are pulled out of it.
    const APIRequest noQuery = httpRequest(R"(body: {mimeType: application/graphql, text: '{"variables": null}'})");
    EXPECT_EQ(noQuery.graphql.query, "{\"variables\": null}");
    EXPECT_EQ(noQuery.graphql.variables, "");

    // The kind comes from the MIME type alone, matched without case, so a request without text is
    // still GraphQL, just with an empty body.
    const APIRequest noText = httpRequest("body: {mimeType: APPLICATION/GRAPHQL}");
    EXPECT_EQ(noText.kind, RequestKind::graphql);
    EXPECT_EQ(noText.graphql, GraphQLBody());
}

TEST(InsomniaConversion, FolderDefaults)
{
    Tally tally;
    // Hawk isn't supported, so the folder gets an explicit No Auth and a note. The node has no
    // name, which is why the note calls it "Folder".
    const Tree node = Tree::parseYAML(R"(
headers: [{name: X-Team, value: core}]
authentication: {type: hawk}
environment: {token: abc}
)");
    const RequestDefaults defaults = Insomnia::folderDefaults(node, "console.log(1)", std::nullopt, tally);
    EXPECT_EQ(defaults.headers, std::vector<KeyValue> { KeyValue("X-Team", "core") });
    EXPECT_EQ(defaults.auth, Auth::none());
    EXPECT_EQ(defaults.variables, std::vector<Variable> { Variable("token", "abc") });
    EXPECT_EQ(defaults.scripts.beforeRequest, "console.log(1)");
    EXPECT_EQ(tally.notes,
        std::vector<std::string> {
            "\u201CFolder\u201D uses Hawk auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No Auth." });
    EXPECT_EQ(tally.scriptCount, 1);
    Tally unused;
    // An empty authentication map leaves the defaults equal to freshly built ones, so the folder
    // doesn't override anything.
    EXPECT_EQ(Insomnia::folderDefaults(Tree::parseYAML("{authentication: {}}"), std::nullopt, std::nullopt, unused),
        RequestDefaults());
}

TEST(InsomniaConversion, VariablesFromRowsOrFlattenedData)
{
    Tally tally;
    // Nested maps become dotted names, so c inside a with member d gives a.c.d. A list stays one
    // variable holding compact JSON, and null becomes an empty value.
    const Tree data = Tree::parseYAML(R"(
base_url: "{{ _.scheme }}://h"
a: {b: 1, c: {d: true}}
list: [1, "two", {x: null}]
n: null
)");
    const Tree rows = Tree::parseYAML(R"(
- {name: host, value: "{{ _.base }}"}
- {name: token, value: should not be kept, type: secret}
- {name: off, value: "0", enabled: "false"}
- {name: on, value: "1", enabled: 0}
- {name: "", value: nameless}
- {value: no name}
- {name: token, type: secret}
)");
    const std::vector<Variable> flattened { { "base_url", "{{scheme}}://h" }, { "a.b", "1" }, { "a.c.d", "true" },
        { "list", "[1,\"two\",{\"x\":null}]" }, { "n", "" } };
    EXPECT_EQ(Insomnia::variables(&data, nullptr, tally), flattened);
    // An empty row list counts as no rows, so the data is used again.
    const Tree empty = Tree::array({});
    EXPECT_EQ(Insomnia::variables(&data, &empty, tally), flattened);
    EXPECT_TRUE(tally.vaultSecretNames.empty());

    // When there are rows they replace the data completely. Five of the seven survive, as rows
    // without a usable name are dropped. A secret loses its value and is flagged by the fourth
    // field. The text "false" disables a row, but the number 0 doesn't.
    const std::vector<Variable> fromRows { { "host", "{{base}}" }, { "token", "", true, true }, { "off", "0", false },
        { "on", "1" }, { "token", "", true, true } };
    const std::vector<Variable> converted = Insomnia::variables(&data, &rows, tally);
    EXPECT_EQ(converted, fromRows);
    EXPECT_TRUE(converted[1].secret);
    // Duplicate names are kept both as variables and in the list of secrets; nothing is merged at
    // this stage.
    EXPECT_EQ(tally.vaultSecretNames, (std::vector<std::string> { "token", "token" }));
    EXPECT_TRUE(Insomnia::variables(nullptr, nullptr, tally).empty());
    // A scalar is neither a map nor a list of rows, so it yields no variables and no error.
    const Tree scalar = Tree::string("x");
    EXPECT_TRUE(Insomnia::variables(&scalar, &scalar, tally).empty());
}

TEST(InsomniaConversion, WebSocketPayloads)
{
    Tally tally;
    // The mode is matched without case, as MIME types are. An empty value, a missing value or a
    // node that isn't an object gives nullopt, so no blank message is created.
    const auto message = [&](std::string_view yaml) { return Insomnia::wsMessage(Tree::parseYAML(yaml), tally); };
    EXPECT_EQ(message("{name: Hello, value: '{\"to\": \"{{ _.user }}\"}', mode: Application/JSON}"),
        WSMessage("Hello", WSMessage::Kind::json, "{\"to\": \"{{user}}\"}", true));
    EXPECT_EQ(message("{value: ping, mode: text/plain}"), WSMessage("", WSMessage::Kind::text, "ping", true));
    EXPECT_EQ(message("{name: Empty, value: ''}"), std::nullopt);
    EXPECT_EQ(message("{name: None}"), std::nullopt);
    EXPECT_EQ(message("ping"), std::nullopt);
}

} // namespace
} // namespace vellumbry
