/*
 * Feeds small OpenAPI 3 and Swagger 2 documents, as JSON or YAML text, to the importer and checks
 * the collection that comes out: its variables, environments, folders, requests, auth and problem
 * notes. Tests usually go through import, then reach the requests with onlyRequest or allRequests
 * and compare them by position, so the order of paths and operations in a document is part of what
 * is checked. Server addresses connect the parts: they become baseUrl variables, the request URLs
 * refer to those by name, and an address without a host leads to a note. A few tests call parse,
 * serverURL, serverURLs or requestName directly.
 */
#include "importers/OpenAPI.h"

#include "importers/OpenAPIExamples.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellumbry {
namespace {

using OpenAPI::ImportError;

// The name import is special in C++20 only where a module import could begin. Followed by a
// parenthesis it is an ordinary function name, so the calls below compile.
APICollection import(std::string_view text)
{
    return OpenAPI::importCollection(text);
}

// The reference is good only while the collection lives. Tests that pass a temporary collection
// copy the request in the same statement; binding the result to a reference there would leave it
// dangling.
const APIRequest& onlyRequest(const APICollection& collection)
{
    const std::vector<const APIRequest*> requests = collection.allRequests();
    // ASSERT_EQ needs a function that returns void, so this is an EXPECT. If there are no
    // requests, at(0) throws and ends the test instead of reading past the end.
    EXPECT_EQ(requests.size(), 1u);
    return *requests.at(0);
}

// Lists one level without entering folders, so a test can compare folders and loose requests side
// by side.
std::vector<std::string> names(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> names;
    for (const CollectionItem& item : items)
        names.push_back(item.name());
    return names;
}

TEST(OpenAPIImport, ReadingAndRefusals)
{
    // White space before the brace doesn't stop the text from being read as JSON.
    EXPECT_EQ(OpenAPI::parse(" \n\t{\"openapi\": \"3.0.0\"}"), Tree::object({ { "openapi", Tree::string("3.0.0") } }));
    // YAML gives a number here, not a string. Its text stays "3.1", which the version check later
    // relies on.
    EXPECT_EQ(OpenAPI::parse("openapi: 3.1\n"), Tree::object({ { "openapi", Tree::number("3.1") } }));
    EXPECT_THROW(OpenAPI::parse("\xE2\x80\x83{\"a\": }"), ParseError); // an em space, then JSON
    EXPECT_THROW(OpenAPI::parse("a: [b"), ParseError);

    // An empty error means that the import must succeed.
    struct Case {
        std::string_view text;
        std::optional<ImportError> error;
    };
    // A list, a plain word and empty text have no version key to look at, so they count as not
    // OpenAPI. Version 2.0 is refused under openapi but accepted under swagger. When both keys are
    // present the swagger value is the one judged, so the third refused version is reported as
    // 3.0. Versions may be numbers, and a null or an object in their place doesn't stop the
    // import.
    const Case cases[] = {
        { R"({"info": {}})", ImportError::notOpenAPI() },
        { "- openapi: 3.0.0\n", ImportError::notOpenAPI() },
        { "just text", ImportError::notOpenAPI() },
        { "", ImportError::notOpenAPI() },
        { R"({"openapi": "2.0"})", ImportError::unsupported("2.0") },
        { R"({"swagger": "1.2"})", ImportError::unsupported("1.2") },
        { R"({"openapi": "3.0.3", "swagger": "3.0"})", ImportError::unsupported("3.0") },
        { "openapi: 3.1\n", std::nullopt },
        { "swagger: 2.0\n", std::nullopt },
        { R"({"openapi": null})", std::nullopt },
        { R"({"swagger": {"v": 1}})", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        if (!test.error) {
            EXPECT_NO_THROW(import(test.text));
            continue;
        }
        try {
            import(test.text);
            // Reached when import returns normally, which would otherwise let the case pass
            // without checking anything. An exception of another type isn't caught below and fails
            // the test by itself.
            ADD_FAILURE() << "imported";
        } catch (const ImportError& error) {
            EXPECT_EQ(error, *test.error);
            // The messages are compared too, as strings, because two char pointers would be
            // compared by address.
            EXPECT_EQ(error.what(), std::string(test.error->what()));
        }
    }
    // Users see these sentences, so they are pinned word for word, curly apostrophes included.
    EXPECT_STREQ(ImportError::notOpenAPI().what(), "This isn’t an OpenAPI or Swagger file.");
    EXPECT_STREQ(ImportError::unsupported("1.2").what(),
        "OpenAPI 1.2 isn’t supported. Vellumbry reads OpenAPI 3.x and Swagger 2.0.");
}

// A description whose aliases would expand into billions of values is refused by the YAML
// reader with its own message, before the importer sees it.
TEST(OpenAPIImport, AliasBombsAreRefused)
{
    // Each level lists the one before it ten times. l0 holds 10 values, l1 stands for 100, and l9
    // for 10 to the power of 10, although the text itself stays very short.
    std::string yaml = "openapi: 3.0.0\nl0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        const std::string previous = "*l" + std::to_string(level - 1);
        yaml += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
        for (int index = 0; index < 10; ++index)
            yaml += (index ? ", " : "") + previous;
        yaml += "]\n";
    }
    try {
        import(yaml);
        ADD_FAILURE() << "imported";
    } catch (const ParseError& error) {
        // Only the start of the message is fixed; the YAML reader may word the rest as it likes.
        // An ImportError would not be caught here and would fail the test.
        EXPECT_TRUE(std::string(error.what()).starts_with("This isn’t valid YAML: ")) << error.what();
    }
}

TEST(OpenAPIImport, CollectionHeader)
{
    // The numeric version 2 is stored as the text "2". With neither servers nor paths there is no
    // request that needs an address, so no baseUrl variable is made.
    const APICollection full
        = import(R"({"openapi": "3.0.0", "info": {"title": "Pets", "version": 2, "description": "All pets."}})");
    EXPECT_EQ(full.name, "Pets");
    EXPECT_EQ(full.version, "2");
    EXPECT_EQ(full.docs, "All pets.");
    EXPECT_EQ(full.defaults.auth, Auth::none());
    EXPECT_TRUE(full.items.empty());
    EXPECT_TRUE(full.defaults.variables.empty());
    EXPECT_TRUE(full.problems.empty());

    // An empty or missing title falls back to "API", but a title of two spaces is kept as it is,
    // since the test is for emptiness and nothing is trimmed.
    EXPECT_EQ(import(R"({"openapi": "3.0.0", "info": {"title": ""}})").name, "API");
    EXPECT_EQ(import(R"({"openapi": "3.0.0"})").name, "API");
    EXPECT_EQ(import(R"({"openapi": "3.0.0", "info": {"title": "  "}})").name, "  ");
    EXPECT_EQ(import(R"({"openapi": "3.0.0"})").version, std::nullopt);
}

TEST(OpenAPIImport, ServersBecomeBaseURLVariables)
{
    const APICollection local = import(R"({"openapi": "3.0.0", "paths": {"/a": {"get": {}}}})");
    EXPECT_EQ(local.defaults.variables, std::vector<Variable> { Variable("baseUrl", "http://localhost") });
    EXPECT_EQ(onlyRequest(local).url, "{{baseUrl}}/a");

    // Addresses are compared after the slash at the end is removed. The get of /a names the
    // document's server without its slash and so shares baseUrl. The path /b brings a new address,
    // baseUrl2, and only the first entry of its list counts. Its post has a server of its own,
    // baseUrl3, which beats the path's. The path /c names the eu address again and reuses baseUrl2
    // rather than getting a fourth variable.
    const APICollection shared = import(R"({"openapi": "3.0.0",
        "servers": [{"url": "https://api.test/v1/"}],
        "paths": {
            "/a": {"get": {"servers": [{"url": "https://api.test/v1"}]}, "put": {}},
            "/b": {"servers": [{"url": "https://eu.api.test/"}, {"url": "ignored"}], "get": {},
                   "post": {"servers": [{"url": "https://us.api.test"}]}},
            "/c": {"get": {"servers": [{"url": "https://eu.api.test"}]}}
        }})");
    EXPECT_EQ(shared.defaults.variables,
        (std::vector<Variable> { Variable("baseUrl", "https://api.test/v1"),
            Variable("baseUrl2", "https://eu.api.test"), Variable("baseUrl3", "https://us.api.test") }));
    std::vector<std::string> urls;
    for (const APIRequest* request : shared.allRequests())
        urls.push_back(request->url);
    EXPECT_EQ(urls,
        (std::vector<std::string> {
            "{{baseUrl}}/a", "{{baseUrl}}/a", "{{baseUrl2}}/b", "{{baseUrl3}}/b", "{{baseUrl2}}/c" }));
    // A single document server gives nothing to switch between, and the servers of paths and
    // operations don't become environments.
    EXPECT_TRUE(shared.environments.empty());
}

TEST(OpenAPIImport, ServerVariablesAreFilledIn)
{
    // The default is taken even when the enum doesn't list it, so region is eu. Without a default
    // the first enum value is used, which makes version v2. A number such as 8443 is written as
    // text. A placeholder that isn't declared keeps its braces, and region is filled in at both
    // places.
    const Tree server = Tree::parseJSON(R"({"url": "https://{region}.api.test:{port}/{version}/{missing}/{region}",
        "variables": {"region": {"default": "eu", "enum": ["us"]}, "port": {"default": 8443},
                      "version": {"enum": ["v2", "v1"]}, "unused": {"default": "x"}, "empty": {}}})");
    EXPECT_EQ(OpenAPI::serverURL(server), "https://eu.api.test:8443/v2/{missing}/eu");
    // A variable that is declared but has neither a default nor an enum becomes empty text, unlike
    // an undeclared one.
    const Tree blank = Tree::parseJSON(R"({"url": "https://{a}.test", "variables": {"a": {}}})");
    EXPECT_EQ(OpenAPI::serverURL(blank), "https://.test");
    // Entries without a usable url give an empty string instead of being dropped, so positions in
    // the result still match the document's list.
    const Tree servers = Tree::parseJSON(R"([{"url": "x"}, "text", {"description": "no url"}])");
    EXPECT_EQ(OpenAPI::serverURLs(&servers), (std::vector<std::string> { "x", "", "" }));
}

TEST(OpenAPIImport, SwaggerServerAndRelativeAddresses)
{
    struct Case {
        std::string_view document;
        std::string_view baseURL;
    };
    // Swagger 2 builds its address from schemes, host and basePath. The first scheme is used even
    // if https comes later, and https is assumed when the list is missing or empty. A basePath of
    // "/" adds nothing, and without a host the address is on localhost. The servers key belongs to
    // OpenAPI 3 and is ignored here. A scheme of 7 shows that odd values are written as text and
    // not refused.
    const Case cases[] = {
        { R"({"swagger": "2.0", "basePath": "/base"})", "http://localhost/base" },
        { R"({"swagger": "2.0", "host": "api.test", "schemes": ["http", "https"], "basePath": "/v2"})",
            "http://api.test/v2" },
        { R"({"swagger": "2.0", "host": "api.test", "basePath": "/"})", "https://api.test" },
        { R"({"swagger": "2.0", "host": "api.test", "schemes": [], "servers": [{"url": "ignored"}]})",
            "https://api.test" },
        { R"({"swagger": "2.0", "host": "api.test", "schemes": [7]})", "7://api.test" },
    };
    for (const Case& test : cases) {
        const APICollection collection = import(test.document);
        EXPECT_EQ(
            collection.defaults.variables, std::vector<Variable> { Variable("baseUrl", std::string(test.baseURL)) })
            << test.document;
        // The localhost fallback is a full address, so even a Swagger document without a host gets
        // no note.
        EXPECT_TRUE(collection.problems.empty());
    }

    // In OpenAPI 3 a relative server is kept as written rather than put on localhost, and the note
    // names the variable that has to be completed.
    const APICollection relative = import(R"({"openapi": "3.0.0", "servers": [{"url": "/api"}]})");
    EXPECT_EQ(relative.defaults.variables, std::vector<Variable> { Variable("baseUrl", "/api") });
    EXPECT_EQ(relative.problems,
        std::vector<std::string> { "The server address “/api” has no host. Set baseUrl to the full address." });
}

TEST(OpenAPIImport, OneEnvironmentPerDocumentServer)
{
    // The environment is named after the description if there is one, even an empty one. Otherwise
    // the host is used, without port or path, so the second is staging.api.test. An address
    // without a host is named by its place in the list, counted from one, which gives Server 3.
    const APICollection collection = import(R"({"openapi": "3.0.0", "servers": [
        {"url": "https://api.test/", "description": "Production"},
        {"url": "https://staging.api.test:8443/v1"},
        {"url": "/relative"},
        {"url": "https://x.test", "description": ""}]})");
    ASSERT_EQ(collection.environments.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected { { "Production", "https://api.test" },
        { "staging.api.test", "https://staging.api.test:8443/v1" }, { "Server 3", "/relative" },
        { "", "https://x.test" } };
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const APIEnvironment& environment = collection.environments[index];
        EXPECT_EQ(environment.name, expected[index].first);
        EXPECT_EQ(environment.variables, std::vector<Variable> { Variable("baseUrl", expected[index].second) });
        EXPECT_EQ(environment.color, std::nullopt);
    }
    // The id is a file name made from the environment's name. An empty name gives Untitled.yml, as
    // a file can't go without a name.
    EXPECT_EQ(collection.environments[0].id, "Production.yml");
    EXPECT_EQ(collection.environments[3].id, "Untitled.yml");
    // One server makes a variable but no environment.
    EXPECT_TRUE(import(R"({"openapi": "3.0.0", "servers": [{"url": "https://a.test"}]})").environments.empty());
}

TEST(OpenAPIImport, RequestNamesPathsAndDocs)
{
    // Six requests come out of this. The key GET in capitals and the path's own summary are not
    // operations, while patch counts although its value is only text. The $ref of /ref leads to a
    // shared path item with a head operation, and the one of /gone leads nowhere and adds nothing.
    const APICollection collection = import(R"({"openapi": "3.0.0", "paths": {
        "/pets/{petId}/toys/{toyId}": {"get": {"summary": "\n\nFirst line  \nsecond", "operationId": "unused"}},
        "pets": {"post": {"operationId": "createPet", "description": "Adds a pet.", "deprecated": true}},
        "/pets/{petId}": {"delete": {"summary": "", "deprecated": "TRUE"}, "GET": {"summary": "ignored"},
            "summary": "not an operation", "patch": "not an object"},
        "/{a/b}/{}/x{y}": {"put": {}},
        "/ref": {"$ref": "#/components/pathItems/Shared"},
        "/gone": {"$ref": "#/components/pathItems/Nothing"}
    }, "components": {"pathItems": {"Shared": {"head": {"summary": "Shared item"}}}}})");
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 6u);
    struct Expected {
        std::string_view name;
        std::string_view method;
        std::string_view url;
        std::string_view docs;
    };
    // A name comes from the first summary line that isn't blank, trimmed, then from operationId,
    // then from the method and path. The path pets gets its missing slash in the URL. Only braces
    // around a proper name become a colon parameter, so {a/b} and {} stay as they are, while x{y}
    // turns into x:y. The text "TRUE" counts as deprecated just like a real true, and the remark
    // follows the description after a blank line.
    const Expected expected[] = {
        { "First line", "GET", "{{baseUrl}}/pets/:petId/toys/:toyId", "" },
        { "createPet", "POST", "{{baseUrl}}/pets", "Adds a pet.\n\nDeprecated." },
        { "DELETE /pets/{petId}", "DELETE", "{{baseUrl}}/pets/:petId", "Deprecated." },
        { "PATCH /pets/{petId}", "PATCH", "{{baseUrl}}/pets/:petId", "" },
        { "PUT /{a/b}/{}/x{y}", "PUT", "{{baseUrl}}/{a/b}/{}/x:y", "" },
        { "Shared item", "HEAD", "{{baseUrl}}/ref", "" },
    };
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(requests[index]->name, expected[index].name);
        EXPECT_EQ(requests[index]->method, expected[index].method);
        EXPECT_EQ(requests[index]->url, expected[index].url);
        EXPECT_EQ(requests[index]->docs, expected[index].docs);
        // These documents declare no security, so each request leaves auth to its parent.
        EXPECT_EQ(requests[index]->auth, Auth::inherit());
        EXPECT_TRUE(requests[index]->id.empty());
    }

    // Names are cut to 100 characters, so 150 letters and a space become 100 letters.
    const Tree longSummary = Tree::object({ { "summary", Tree::string(std::string(150, 'x') + " ") } });
    EXPECT_EQ(OpenAPI::requestName(longSummary, "get", "/"), std::string(100, 'x'));
    std::string combining;
    for (int index = 0; index < 120; ++index)
        combining += "e\xCC\x81"; // e and a combining acute: one character
    const Tree combined = Tree::object({ { "summary", Tree::string(combining) } });
    // Each accented letter takes three bytes, one for the e and two for the accent, so 100 of them
    // are 300 bytes. Counting code points instead would stop after 50 letters, and counting bytes
    // could split one in the middle.
    EXPECT_EQ(OpenAPI::requestName(combined, "get", "/"), combining.substr(0, 300));
}

TEST(OpenAPIImport, ParametersBecomeRowsAndTheURLQuery)
{
    // Parameters of the path and of the operation are merged by name and location together. The id
    // in the path and the id in the query therefore both stay, while the operation's sort replaces
    // the path's sort and takes its place after limit. Entries without a name, without a location,
    // with an unknown location or with a $ref that leads nowhere are left out.
    const APIRequest request = onlyRequest(import(R"({"openapi": "3.0.0",
        "components": {"parameters": {"Limit": {"name": "limit", "in": "query", "required": true, "example": 10}}},
        "paths": {"/pets/{id}": {
            "parameters": [
                {"name": "id", "in": "path", "required": true, "schema": {"type": "integer", "example": 7}, "description": "Pet id"},
                {"name": "id", "in": "query", "schema": {"type": "string", "default": "q"}},
                {"name": "sort", "in": "query", "example": "path-level"},
                {"$ref": "#/components/parameters/Limit"}
            ],
            "get": {"parameters": [
                {"name": "sort", "in": "query", "example": "name"},
                {"name": "empty", "in": "query", "required": true},
                {"name": "X-Trace", "in": "header"},
                {"name": "X-Mode", "in": "header", "example": "fast"},
                {"name": "X-Must", "in": "header", "required": "true"},
                {"name": "a", "in": "cookie", "example": 1},
                {"name": "skipped", "in": "cookie"},
                {"name": "b", "in": "cookie", "schema": {"default": 2}},
                {"name": "c", "in": "cookie", "required": true},
                {"name": "odd", "in": "matrix"},
                {"name": "noLocation"},
                {"in": "query", "example": "no name"},
                {"$ref": "#/components/parameters/Missing"}
            ]}
        }}})"));
    const std::vector<Param> params {
        Param("id", "7", Param::Kind::path, true, "Pet id"),
        Param("id", "q", Param::Kind::query, false),
        Param("limit", "10", Param::Kind::query, true),
        Param("sort", "name", Param::Kind::query, false),
        Param("empty", "", Param::Kind::query, true),
    };
    EXPECT_EQ(request.params, params);
    // The flags are collected separately, so the check holds whatever Param equality compares. An
    // optional query parameter is switched off even if it has a value, as id and sort show.
    std::vector<bool> enabled;
    for (const Param& param : request.params)
        enabled.push_back(param.enabled);
    EXPECT_EQ(enabled, (std::vector<bool> { true, false, true, false, true }));
    EXPECT_EQ(request.params[0].description, "Pet id");
    // Only the enabled query rows appear in the URL, so the optional id and sort are missing. A
    // required parameter without a value is written as a bare name, with no equals sign.
    EXPECT_EQ(request.url, "{{baseUrl}}/pets/:id?limit=10&empty");
    // Headers follow a different rule from query rows: an optional header is on as soon as it has
    // a value, so X-Mode is on and X-Trace is off. The text "true" is enough to make X-Must
    // required. Cookies are joined into one row, where skipped is left out for having no value and
    // c stays because it is required.
    const std::vector<KeyValue> headers {
        KeyValue("X-Trace", "", false),
        KeyValue("X-Mode", "fast", true),
        KeyValue("X-Must", "", true),
        KeyValue("Cookie", "a=1; b=2; c="),
    };
    EXPECT_EQ(request.headers, headers);
}

TEST(OpenAPIImport, SwaggerBodyAndFormParameters)
{
    // An operation's own consumes replaces the document's, even when it isn't a list. That leaves
    // /form with no usable type, and it becomes a URL-encoded form, while /upload and /multi
    // inherit multipart. The body parameter of /pet is still JSON, although the inherited type is
    // multipart.
    const APICollection collection = import(R"({"swagger": "2.0",
        "consumes": ["multipart/form-data"],
        "definitions": {"Pet": {"type": "object", "properties": {"name": {"type": "string", "example": "Rex"}}}},
        "paths": {
            "/pet": {"post": {"parameters": [{"name": "body", "in": "body", "schema": {"$ref": "#/definitions/Pet"}}]}},
            "/upload": {"post": {"parameters": [
                {"name": "note", "in": "formData", "type": "string", "default": "hi"},
                {"name": "file", "in": "formData", "type": "file"}]}},
            "/form": {"post": {"consumes": "not a list", "parameters": [
                {"name": "name", "in": "formData", "type": "string", "enum": ["cat", "dog"]}]}},
            "/multi": {"post": {"parameters": [{"name": "n", "in": "formData", "x-example": 3}]}}
        }})");
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]->body.mode, Body::Mode::json);
    EXPECT_EQ(requests[0]->body.raw, "{\n  \"name\": \"Rex\"\n}");
    EXPECT_TRUE(requests[0]->headers.empty());

    const Body& upload = requests[1]->body;
    EXPECT_EQ(upload.mode, Body::Mode::multipart);
    ASSERT_EQ(upload.multipart.size(), 2u);
    EXPECT_EQ(upload.multipart[0].name, "note");
    EXPECT_EQ(upload.multipart[0].value, "hi");
    EXPECT_FALSE(upload.multipart[0].isFile);
    // The Swagger type "file" makes this a file field, with no value for the user to overwrite.
    EXPECT_TRUE(upload.multipart[1].isFile);
    EXPECT_EQ(upload.multipart[1].value, "");

    EXPECT_EQ(requests[2]->body.mode, Body::Mode::formURLEncoded);
    // With no default or example, the first enum value fills the field.
    EXPECT_EQ(requests[2]->body.form, std::vector<KeyValue> { KeyValue("name", "cat") });
    EXPECT_EQ(requests[3]->body.mode, Body::Mode::multipart);
    // The x-example extension supplies the value, and the number 3 is written as text.
    EXPECT_EQ(requests[3]->body.multipart.at(0).value, "3");
}

TEST(OpenAPIImport, RequestBodiesAreResolved)
{
    // The body of put sits behind a $ref and must be looked up before its media type can be
    // chosen. The $ref of post leads nowhere, which leaves the request with a default body but
    // doesn't remove the request.
    const APICollection collection = import(R"({"openapi": "3.0.0",
        "components": {"requestBodies": {"Note": {"content": {"text/markdown": {"example": "# Hi"}}}}},
        "paths": {"/a": {"put": {"requestBody": {"$ref": "#/components/requestBodies/Note"}},
                         "post": {"requestBody": {"$ref": "#/components/requestBodies/Missing"}}}}})");
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->body.mode, Body::Mode::text);
    EXPECT_EQ(requests[0]->body.raw, "# Hi");
    EXPECT_EQ(requests[0]->headers, std::vector<KeyValue> { KeyValue("Content-Type", "text/markdown") });
    EXPECT_EQ(requests[1]->body, Body());
}

TEST(OpenAPIImport, FoldersFollowTheFirstTag)
{
    // Folders come first, in the order of the document's tag list, followed by tags that only
    // operations mention, in the order they are met. Requests without a tag come last and stay
    // outside any folder. A declared tag that no operation uses makes no folder. The post of /a
    // carries store and pets but goes into store alone, and the numeric tag 7 becomes a folder
    // named "7".
    const APICollection collection = import(R"({"openapi": "3.0.0",
        "tags": [{"name": "pets", "description": "Pets"}, {"name": "unused"}, {"description": "no name"},
                 {"name": "store", "description": "first"}, {"name": "store", "description": "Store"}, "text",
                 {"name": "pets"}],
        "paths": {
            "/a": {"get": {"tags": ["misc"]}, "post": {"tags": ["store", "pets"]}},
            "/b": {"get": {}, "put": {"tags": [7]}},
            "/c": {"get": {"tags": ["pets"]}, "delete": {"tags": []}}
        }})");
    EXPECT_EQ(
        names(collection.items), (std::vector<std::string> { "pets", "store", "misc", "7", "GET /b", "DELETE /c" }));
    const APIFolder& pets = *collection.items[0].folder();
    // When a tag is declared twice the later entry counts. The second pets has no description, so
    // the docs are empty, and store takes "Store" rather than "first".
    EXPECT_EQ(pets.docs, "");
    EXPECT_EQ(names(pets.items), std::vector<std::string> { "GET /c" });
    EXPECT_EQ(collection.items[1].folder()->docs, "Store");
    EXPECT_EQ(names(collection.items[1].folder()->items), std::vector<std::string> { "POST /a" });
    EXPECT_EQ(collection.items[2].folder()->docs, "");
    for (const CollectionItem& item : collection.items) {
        // For a loose request folder() returns null, so those items are passed over.
        if (const APIFolder* folder = item.folder()) {
            EXPECT_EQ(folder->defaults.auth, Auth::none());
            EXPECT_TRUE(folder->id.empty());
        }
    }
}

TEST(OpenAPIImport, OperationSecurityOverridesOnlyWhenItDiffers)
{
    // The get operation names the document's scheme and differs only in its scopes, which don't
    // affect the auth, so it inherits. An empty list in post means no auth on purpose, whereas
    // delete has no security entry and inherits. The patch needs mutual TLS, which can't be
    // expressed, so it gets no auth and a note.
    const APICollection collection = import(R"({"openapi": "3.0.0",
        "components": {"securitySchemes": {"key": {"type": "apiKey", "in": "header", "name": "X-Key"},
                                           "bearer": {"type": "http", "scheme": "bearer"},
                                           "tls": {"type": "mutualTLS"}}},
        "security": [{"key": []}],
        "paths": {"/a": {
            "get": {"security": [{"key": ["scope"]}]},
            "put": {"security": [{"bearer": []}]},
            "post": {"security": []},
            "delete": {},
            "patch": {"security": [{"tls": []}]}
        }}})");
    // The secret itself isn't in the document, so a placeholder variable stands in its place.
    EXPECT_EQ(collection.defaults.auth, Auth::apikey("X-Key", "{{apiKey}}", Auth::Placement::header));
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0]->auth, Auth::inherit());
    EXPECT_EQ(requests[1]->auth, Auth::bearer("{{token}}"));
    EXPECT_EQ(requests[2]->auth, Auth::none());
    EXPECT_EQ(requests[3]->auth, Auth::inherit());
    EXPECT_EQ(requests[4]->auth, Auth::none());
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "The “tls” security scheme isn’t supported; requests using it have no auth." });

    // Swagger keeps its schemes under securityDefinitions. An OAuth 2 scheme becomes a bearer
    // token held in a variable of its own, and the scope write:pets leaves no trace.
    const APICollection swagger = import(R"({"swagger": "2.0",
        "securityDefinitions": {"petstore_auth": {"type": "oauth2", "flow": "implicit"}},
        "security": [{"petstore_auth": ["write:pets"]}]})");
    EXPECT_EQ(swagger.defaults.auth, Auth::bearer("{{accessToken}}"));
}

// Array query parameters keep their default, example or enum in their items; the first value a
// server accepts fills the query instead of a bare name.
TEST(OpenAPIImport, ArrayParametersTakeTheirItemsValues)
{
    struct Case {
        std::string_view document;
        std::string_view url;
        std::vector<Param> params;
    };
    // One value is taken from the items, even when collectionFormat would allow several. The
    // optional tags keeps its value dog in the row but stays out of the URL. In the second
    // document the enum sits behind a $ref, so its first value, sold, proves that items are
    // resolved too. Items without any hint leave the value empty, which gives the bare name any in
    // the URL.
    const Case cases[] = {
        { R"({"swagger": "2.0", "paths": {"/pet/findByStatus": {"get": {"parameters": [
              {"name": "status", "in": "query", "required": true, "type": "array", "collectionFormat": "multi",
               "items": {"type": "string", "enum": ["available", "pending", "sold"], "default": "available"}},
              {"name": "tags", "in": "query", "type": "array", "items": {"type": "string", "example": "dog"}}]}}}})",
            "{{baseUrl}}/pet/findByStatus?status=available",
            { Param("status", "available", Param::Kind::query, true),
                Param("tags", "dog", Param::Kind::query, false) } },
        { R"({"openapi": "3.0.3",
              "components": {"schemas": {"Status": {"type": "string", "enum": ["sold", "pending"]}}},
              "paths": {"/pet/findByStatus": {"get": {"parameters": [
              {"name": "status", "in": "query", "required": true,
               "schema": {"type": "array", "items": {"$ref": "#/components/schemas/Status"}}},
              {"name": "ids", "in": "query", "required": true,
               "schema": {"type": "array", "items": {"type": "integer", "example": 4}}},
              {"name": "any", "in": "query", "required": true, "schema": {"type": "array", "items": {}}}]}}}})",
            "{{baseUrl}}/pet/findByStatus?status=sold&ids=4&any",
            { Param("status", "sold", Param::Kind::query, true), Param("ids", "4", Param::Kind::query, true),
                Param("any", "", Param::Kind::query, true) } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.document);
        const APIRequest request = onlyRequest(import(test.document));
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.url, test.url);
        EXPECT_EQ(request.params, test.params);
    }
}

// OpenAPI 3.1 schemas give their examples as a JSON Schema array.
TEST(OpenAPIImport, JSONSchemaExamplesFillParametersAndBodies)
{
    // The first entry of each examples array is used, so id is 1042 and not 7. The property gift
    // has no example and gets the generated value for a boolean, true. The optional X-Region
    // header is enabled because its example gives it a value.
    const APIRequest request = onlyRequest(import(R"({"openapi": "3.1.0", "paths": {"/orders/{id}": {"put": {
        "parameters": [
            {"name": "id", "in": "path", "required": true, "schema": {"type": "integer", "examples": [1042, 7]}},
            {"name": "X-Region", "in": "header", "schema": {"type": "string", "examples": ["eu-west"]}}],
        "requestBody": {"content": {"application/json": {"schema": {"type": "object", "properties": {
            "item": {"type": "string", "examples": ["Teapot"]},
            "count": {"type": "integer", "examples": [3]},
            "gift": {"type": "boolean"}}}}}}}}}})"));
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "{{baseUrl}}/orders/:id");
    EXPECT_EQ(request.params, std::vector<Param> { Param("id", "1042", Param::Kind::path) });
    EXPECT_EQ(request.headers, std::vector<KeyValue> { KeyValue("X-Region", "eu-west") });
    EXPECT_EQ(request.body.mode, Body::Mode::json);
    EXPECT_EQ(request.body.raw, "{\n  \"item\": \"Teapot\",\n  \"count\": 3,\n  \"gift\": true\n}");
}

// Documents converted from Swagger 2 describe many bodies as */*: they are sent as what their
// schema says, never with a Content-Type that is a range.
TEST(OpenAPIImport, MediaRangeBodies)
{
    // Covers the whole way from a document to a request: the $ref to Pet has to be resolved before
    // its object type can turn the range into JSON. The string schema of /note gives a text body,
    // also without a header.
    const APICollection collection = import(R"({"openapi": "3.0.1",
        "components": {"schemas": {"Pet": {"type": "object", "properties": {"name": {"type": "string", "example": "Rex"}}}}},
        "paths": {
            "/pet": {"post": {"requestBody": {"content": {"*/*": {"schema": {"$ref": "#/components/schemas/Pet"}}}}}},
            "/note": {"post": {"requestBody": {"content": {"*/*": {"schema": {"type": "string"}}}}}}
        }})");
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->method, "POST");
    EXPECT_EQ(requests[0]->url, "{{baseUrl}}/pet");
    EXPECT_EQ(requests[0]->body.mode, Body::Mode::json);
    EXPECT_EQ(requests[0]->body.raw, "{\n  \"name\": \"Rex\"\n}");
    EXPECT_TRUE(requests[0]->headers.empty());
    EXPECT_EQ(requests[1]->body.mode, Body::Mode::text);
    EXPECT_TRUE(requests[1]->headers.empty());
}

// A Swagger 2 body parameter of binary bytes is a file upload of the operation's media type.
TEST(OpenAPIImport, SwaggerBinaryBodiesAreFilesToChoose)
{
    const APICollection collection = import(R"({"swagger": "2.0", "consumes": ["application/json"], "paths": {
        "/photo": {"put": {"consumes": ["*/*", "image/png"], "parameters": [
            {"name": "body", "in": "body", "schema": {"type": "string", "format": "binary"}, "x-example": "@a.png"}]}},
        "/blob": {"put": {"consumes": [], "parameters": [
            {"name": "body", "in": "body", "schema": {"$ref": "#/definitions/Blob"}}]}}},
        "definitions": {"Blob": {"type": "string", "format": "binary"}}})");
    const std::vector<const APIRequest*> requests = collection.allRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->method, "PUT");
    EXPECT_EQ(requests[0]->body.mode, Body::Mode::file);
    EXPECT_EQ(requests[0]->body.files, std::vector<FileVariant> { FileVariant("", "image/png", true) });
    EXPECT_EQ(requests[0]->body.raw, "");
    EXPECT_TRUE(requests[0]->headers.empty());
    EXPECT_EQ(requests[1]->body.mode, Body::Mode::file);
    EXPECT_EQ(requests[1]->body.files, std::vector<FileVariant> { FileVariant("", "", true) });
}

// Relative addresses of paths and operations need a host as much as the document's.
TEST(OpenAPIImport, EveryRelativeServerIsNoted)
{
    // "/v2" and "/v2/" are the same address once the slash at the end is gone, so they share
    // baseUrl2 and are noted once. The put of /b adds /v3 as baseUrl3 with its own note. The
    // document's server has a host and isn't mentioned.
    const APICollection collection = import(R"({"openapi": "3.0.0", "servers": [{"url": "https://api.test"}],
        "paths": {
            "/a": {"servers": [{"url": "/v2"}], "get": {}},
            "/b": {"servers": [{"url": "/v2/"}], "get": {}, "put": {"servers": [{"url": "/v3"}]}},
            "/c": {"get": {}}
        }})");
    std::vector<std::string> urls;
    for (const APIRequest* request : collection.allRequests())
        urls.push_back(request->url);
    EXPECT_EQ(
        urls, (std::vector<std::string> { "{{baseUrl2}}/a", "{{baseUrl2}}/b", "{{baseUrl3}}/b", "{{baseUrl}}/c" }));
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "The server address “/v2” has no host. Set baseUrl2 to the full address.",
            "The server address “/v3” has no host. Set baseUrl3 to the full address." }));
}

TEST(OpenAPIImport, SchemesRequiredTogetherAreNotedOnce)
{
    // A request holds one auth, so the first scheme of the pair is applied and the second is named
    // in the note. The get repeats the document's requirement word for word: it still inherits,
    // and the note isn't added again.
    const APICollection collection = import(R"({"openapi": "3.0.0",
        "components": {"securitySchemes": {"appId": {"type": "apiKey", "in": "header", "name": "X-App-Id"},
                                           "appKey": {"type": "apiKey", "in": "query", "name": "app_key"}}},
        "security": [{"appId": [], "appKey": []}],
        "paths": {"/a": {"get": {"security": [{"appId": [], "appKey": []}]}, "put": {}}}})");
    EXPECT_EQ(collection.defaults.auth, Auth::apikey("X-App-Id", "{{apiKey}}", Auth::Placement::header));
    for (const APIRequest* request : collection.allRequests())
        EXPECT_EQ(request->auth, Auth::inherit());
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "Requests using the “appId” security scheme also need “appKey”, which isn’t "
                                   "applied; add it yourself." });
}

// Every operation asks for an example of a schema that would fill millions of values: the
// import ends, with what it could fill in and one note.
TEST(OpenAPIImport, HugeSchemasAreCutShortWithANote)
{
    // Each level is an object with 40 properties of the level below. S1 has 40 values, S2 has
    // 1600, and S8 would have 40 to the power of 8, about 6.5 million million. The schema text
    // itself stays small, as it holds just 320 references.
    std::string schemas = R"("S0": {"type": "string"})";
    for (int level = 1; level <= 8; ++level) {
        std::string properties;
        for (int index = 0; index < 40; ++index)
            properties += (index ? "," : "") + std::string("\"p") + std::to_string(index)
                + "\": {\"$ref\": \"#/components/schemas/S" + std::to_string(level - 1) + "\"}";
        schemas += ",\"S" + std::to_string(level) + "\": {\"type\": \"object\", \"properties\": {" + properties + "}}";
    }
    std::string paths;
    // Two hundred operations ask for the same schema, so a limit on one example alone could still
    // add up to a very long import.
    for (int index = 0; index < 200; ++index)
        paths += (index ? "," : "") + std::string("\"/p") + std::to_string(index)
            + R"(": {"post": {"requestBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/S8"}}}}}})";
    const APICollection collection
        = import(R"({"openapi": "3.0.0", "components": {"schemas": {)" + schemas + "}}, \"paths\": {" + paths + "}}");
    // Cutting the examples short must not cost any requests.
    EXPECT_EQ(collection.allRequests().size(), 200u);
    // The note appears once for the import, not once for each of the 200 bodies.
    EXPECT_EQ(collection.problems, std::vector<std::string> { std::string(OpenAPI::examplesCutShortNote) });
    for (const APIRequest* request : collection.allRequests())
        EXPECT_LT(request->body.raw.size(), 4'000'000u);
}

} // namespace
} // namespace vellumbry
