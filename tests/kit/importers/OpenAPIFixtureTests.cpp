// Real documents: the Petstore descriptions (Swagger 2.0 in JSON, OpenAPI 3.0 in YAML) from the
// fixtures, and the GitHub REST description from the test-only npm package under tests/peers.

#include "ImportFiles.h"
#include "importers/OpenAPI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace vellumbry {
namespace {

using testing::fileBytes;
using testing::importFixture;
using testing::requestNamed;

// Lists top-level folders in collection order with the number of their direct items. Requests
// outside a folder are skipped and nested folders aren’t opened, so a nested folder would count as
// one item.
std::vector<std::pair<std::string, std::size_t>> folderSizes(const APICollection& collection)
{
    std::vector<std::pair<std::string, std::size_t>> sizes;
    for (const CollectionItem& item : collection.items) {
        if (const APIFolder* folder = item.folder())
            sizes.emplace_back(folder->name, folder->items.size());
    }
    return sizes;
}

TEST(OpenAPIFixture, PetstoreSwagger2)
{
    const APICollection collection
        = OpenAPI::importCollection(fileBytes(importFixture("openapi/petstore-swagger-2.0.json")));
    EXPECT_EQ(collection.name, "Swagger Petstore");
    EXPECT_EQ(collection.version, "1.0.7");
    EXPECT_EQ(collection.defaults.auth, Auth::none());
    // Swagger 2.0 describes the scheme, host and base path separately; the import joins them into
    // one variable that the request URLs start with.
    EXPECT_EQ(
        collection.defaults.variables, std::vector<Variable> { Variable("baseUrl", "https://petstore.swagger.io/v2") });
    EXPECT_TRUE(collection.environments.empty());
    EXPECT_TRUE(collection.problems.empty());
    EXPECT_EQ(folderSizes(collection),
        (std::vector<std::pair<std::string, std::size_t>> { { "pet", 8 }, { "store", 4 }, { "user", 8 } }));
    EXPECT_EQ(collection.items[0].folder()->docs, "Everything about your Pets");

    const APIRequest& add = requestNamed(collection, "Add a new pet to the store");
    EXPECT_EQ(add.method, "POST");
    EXPECT_EQ(add.url, "{{baseUrl}}/pet");
    // This operation brings its own security, which overrides the collection’s default of no auth.
    EXPECT_EQ(add.auth, Auth::bearer("{{accessToken}}"));
    EXPECT_EQ(add.body.mode, Body::Mode::json);
    // Compared as trees, so the layout of the body text isn’t pinned down. The zeros and “string”
    // are what exampleTree makes from a bare type; “doggie” and “available” have to come from the
    // document.
    EXPECT_EQ(Tree::parseJSON(add.body.raw),
        Tree::parseJSON(R"({"id":0,"category":{"id":0,"name":"string"},"name":"doggie","photoUrls":["string"],
            "tags":[{"id":0,"name":"string"}],"status":"available"})"));

    const APIRequest& byID = requestNamed(collection, "Find pet by ID");
    // A path parameter turns from braces into a colon name in the URL, and its value is held in
    // params. With no example in the document the value stays empty instead of becoming a made-up
    // 0.
    EXPECT_EQ(byID.url, "{{baseUrl}}/pet/:petId");
    EXPECT_EQ(byID.auth, Auth::apikey("api_key", "{{apiKey}}", Auth::Placement::header));
    EXPECT_EQ(byID.params, std::vector<Param> { Param("petId", "", Param::Kind::path, true, "ID of pet to return") });

    // The array parameter keeps its default in its items.
    EXPECT_EQ(requestNamed(collection, "Finds Pets by status").url, "{{baseUrl}}/pet/findByStatus?status=available");
    // A deprecated operation keeps its description and gets “Deprecated.” as a closing paragraph.
    EXPECT_EQ(requestNamed(collection, "Finds Pets by tags").docs,
        "Multiple tags can be provided with comma separated strings. Use tag1, tag2, tag3 for testing.\n\nDeprecated.");
    const APIRequest& upload = requestNamed(collection, "uploads an image");
    EXPECT_EQ(upload.body.mode, Body::Mode::multipart);
    // Stops the test here if the count is off, since the next line reads the second part by index.
    ASSERT_EQ(upload.body.multipart.size(), 2u);
    EXPECT_TRUE(upload.body.multipart[1].isFile);
    const APIRequest& form = requestNamed(collection, "Updates a pet in the store with form data");
    EXPECT_EQ(form.body.mode, Body::Mode::formURLEncoded);
    // Form fields without an example are listed with empty values, not with “string” as in a JSON
    // body.
    EXPECT_EQ(form.body.form, (std::vector<KeyValue> { KeyValue("name", ""), KeyValue("status", "") }));
    EXPECT_EQ(
        requestNamed(collection, "Deletes a pet").headers, std::vector<KeyValue> { KeyValue("api_key", "", false) });
    // Query parameters with no example appear as bare names, without an equals sign.
    EXPECT_EQ(requestNamed(collection, "Logs user into the system").url, "{{baseUrl}}/user/login?username&password");
    // With no security of its own, the request inherits from the collection, whose default was
    // checked above to be no auth.
    EXPECT_EQ(requestNamed(collection, "Place an order for a pet").auth, Auth::inherit());
}

TEST(OpenAPIFixture, PetstoreOpenAPI3InYAML)
{
    // The same call takes YAML and JSON; nothing tells it which format the bytes are in.
    const APICollection collection
        = OpenAPI::importCollection(fileBytes(importFixture("openapi/petstore-openapi-3.0.yaml")));
    EXPECT_EQ(collection.name, "Swagger Petstore - OpenAPI 3.0");
    EXPECT_EQ(collection.version, "1.0.26");
    EXPECT_EQ(collection.defaults.variables, std::vector<Variable> { Variable("baseUrl", "/api/v3") });
    // A relative server address is kept as the value of baseUrl, so the import succeeds, but
    // requests can’t be sent until a host is filled in. The problem tells the user so.
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "The server address “/api/v3” has no host. Set baseUrl to the full address." });
    EXPECT_EQ(folderSizes(collection),
        (std::vector<std::pair<std::string, std::size_t>> { { "pet", 8 }, { "store", 4 }, { "user", 7 } }));

    const APIRequest& update = requestNamed(collection, "Update an existing pet.");
    EXPECT_EQ(update.method, "PUT");
    EXPECT_EQ(update.body.mode, Body::Mode::json);
    EXPECT_EQ(Tree::parseJSON(update.body.raw),
        Tree::parseJSON(R"({"id":10,"name":"doggie","category":{"id":1,"name":"Dogs"},"photoUrls":["string"],
            "tags":[{"id":0,"name":"string"}],"status":"available"})"));
    // The JSON body brings no Content-Type header with it; the body mode stands for it.
    EXPECT_TRUE(update.headers.empty());
    EXPECT_EQ(requestNamed(collection, "Find pet by ID.").auth,
        Auth::apikey("api_key", "{{apiKey}}", Auth::Placement::header));
    EXPECT_EQ(requestNamed(collection, "Finds Pets by status.").url, "{{baseUrl}}/pet/findByStatus?status=available");

    const APIRequest& upload = requestNamed(collection, "Uploads an image.");
    EXPECT_EQ(upload.body.mode, Body::Mode::file);
    // The upload’s content type is held by the file variant, which has an empty path until a file
    // is chosen. That is why the header list below is empty too.
    EXPECT_EQ(upload.body.files, std::vector<FileVariant> { FileVariant("", "application/octet-stream", true) });
    EXPECT_EQ(upload.url, "{{baseUrl}}/pet/:petId/uploadImage");
    EXPECT_TRUE(upload.headers.empty());
}

// VELLUMBRY_PEERS must be defined by the build as the folder holding the test-only packages.
std::filesystem::path gitHubDescription()
{
    return std::filesystem::path(VELLUMBRY_PEERS)
        / "openapi/node_modules/@octokit/openapi/generated/api.github.com.json";
}

// About 1,200 operations in 44 tags, 13 MB of JSON with references everywhere.
TEST(OpenAPIFixture, GitHubRESTDescription)
{
    // The package is optional, so a checkout without it skips this test instead of failing.
    if (!std::filesystem::exists(gitHubDescription()))
        GTEST_SKIP() << "run scripts/setup.sh to install the test peers under tests/peers/openapi";
    const APICollection collection = OpenAPI::importCollection(fileBytes(gitHubDescription()));
    // Exact counts belong to the installed package: after updating it, expect to adjust these
    // numbers along with the code that reads it.
    EXPECT_EQ(collection.allRequests().size(), 1234u);
    EXPECT_EQ(collection.allFolders().size(), 44u);
    EXPECT_TRUE(collection.problems.empty());
    // One operation uploads to its own server.
    EXPECT_EQ(collection.defaults.variables,
        (std::vector<Variable> {
            Variable("baseUrl", "https://api.github.com"), Variable("baseUrl2", "https://uploads.github.com") }));
    EXPECT_EQ(collection.defaults.auth, Auth::none());
    EXPECT_EQ(requestNamed(collection, "Upload a release asset").url,
        "{{baseUrl2}}/repos/:owner/:repo/releases/:release_id/assets?name");

    std::map<std::string, std::size_t> methods;
    std::size_t withBody = 0;
    for (const APIRequest* request : collection.allRequests()) {
        ++methods[request->method];
        withBody += request->body.mode != Body::Mode::none;
        // The prefix leaves out the closing braces so that it matches both baseUrl and baseUrl2.
        EXPECT_TRUE(request->url.starts_with("{{baseUrl")) << request->url;
        EXPECT_EQ(request->auth, Auth::inherit());
    }
    // A loose lower limit, unlike the exact totals above; it catches an import that loses bodies
    // on a large scale.
    EXPECT_GT(withBody, 300u);
    // The map gains an entry for each method it meets, so its size is the number of distinct
    // methods.
    EXPECT_EQ(methods.size(), 5u);

    const APIRequest& create = requestNamed(collection, "Create an issue");
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.url, "{{baseUrl}}/repos/:owner/:repo/issues");
    EXPECT_EQ(create.body.mode, Body::Mode::json);
    const Tree body = Tree::parseJSON(create.body.raw);
    // Checks only that the key is there, since a missing key gives a null pointer. The raw body is
    // printed on failure.
    EXPECT_NE(body["title"], nullptr) << create.body.raw;
}

} // namespace
} // namespace vellumbry
