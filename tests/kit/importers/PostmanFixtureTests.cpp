// Real-style Postman exports: a v2.1 collection with folders, auth of every kind, scripts,
// variables and every body mode, and an environment with secrets.

#include "ImportFiles.h"
#include "importers/Postman.h"

#include "storage/CollectionFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {
namespace {

using testing::fileBytes;
using testing::importFixture;
using testing::requestNamed;

// GoogleTest builds a new fixture object for each test, so the export is read and imported afresh
// every time. References that a test takes into collection stay valid until that test ends, and a
// change made by one test can't reach another.
class PostmanFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bytes = fileBytes(importFixture("postman/storefront.postman_collection.json"));
        // A fatal failure in SetUp makes GoogleTest skip the test body. Without it an unreadable
        // fixture would lead the tests below to index into a collection that has no items.
        ASSERT_FALSE(bytes.empty());
        collection = Postman::importCollection(bytes);
    }

    APICollection collection;
};

TEST_F(PostmanFixture, TheTreeAndWhatDidNotComeAcross)
{
    EXPECT_EQ(collection.name, "Storefront API");
    EXPECT_TRUE(collection.docs.starts_with("Requests for the **Storefront** REST API."));
    // Both totals have to reach below the top level: it holds only the six items named further
    // down, yet 15 requests are expected.
    EXPECT_EQ(collection.allRequests().size(), 15u);
    EXPECT_EQ(collection.allFolders().size(), 5u);
    std::vector<std::string> topLevel;
    for (const CollectionItem& item : collection.items)
        topLevel.push_back(item.name());
    // Vector equality checks the order too. Later tests rely on it when they reach for items[1] as
    // Products and items[2] as Orders.
    EXPECT_EQ(topLevel,
        (std::vector<std::string> { "Auth", "Products", "Orders", "Reports (AWS)", "GraphQL catalog", "Health" }));
    // The whole list is compared, so an extra note fails the test as well as a missing one. The
    // AWS note names the folder once; the requests inside it add none of their own.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> {
            "“Partner sign-in (OAuth 2.0)” uses OAuth 2.0 auth, which Vellumbry doesn’t import yet. It’s set to No "
            "Auth.",
            "“Reports (AWS)” uses AWS Signature auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
            "1 saved example response wasn’t imported: Vellumbry keeps no examples.",
        }));
}

TEST_F(PostmanFixture, DefaultsVariablesAndScripts)
{
    EXPECT_EQ(collection.defaults.auth, Auth::bearer("{{token}}"));
    EXPECT_TRUE(collection.defaults.scripts.beforeRequest.starts_with("pm.request.headers.add("));
    EXPECT_EQ(collection.defaults.scripts.tests, "");
    // The flags are positional: clientSecret has to spell out its third argument to reach the
    // fourth, while the other rows rely on the defaults.
    const std::vector<Variable> variables { Variable("baseUrl", "https://api.storefront.example.com/v1"),
        Variable("category", "kitchen"), Variable("clientSecret", "c84b2b9ae15c0b36", true, true),
        Variable("email", "sam@example.com") };
    EXPECT_EQ(collection.defaults.variables, variables);

    // Needs the second top-level item to be a folder, because the result of folder() is
    // dereferenced straight away.
    const APIFolder& products = *collection.items[1].folder();
    EXPECT_EQ(products.defaults.auth, Auth::none());
    EXPECT_TRUE(products.defaults.scripts.tests.starts_with("pm.test(\"Responds quickly\""));
    // The first 32 characters end inside the word "function", so this pins how the script opens
    // without copying all of it. The next check compares a complete script.
    EXPECT_EQ(requestNamed(collection, "Log in").scripts.tests.substr(0, 32), "pm.test(\"Status is 200\", functio");
    EXPECT_EQ(requestNamed(collection, "Create product").scripts.beforeRequest,
        "pm.variables.set(\"sku\", \"SKU-\" + Date.now());");
}

TEST_F(PostmanFixture, AuthOfEveryKind)
{
    // Digest holds the same user name and password as Basic, so the expected value starts as Basic
    // and only its mode is switched.
    Auth digest = Auth::basic("legacy", "{{legacyPassword}}");
    digest.mode = Auth::Mode::digest;
    EXPECT_EQ(requestNamed(collection, "Log in").auth, Auth::none());
    EXPECT_EQ(requestNamed(collection, "Refresh (Basic)").auth, Auth::basic("{{clientId}}", "{{clientSecret}}"));
    EXPECT_EQ(requestNamed(collection, "Legacy (Digest)").auth, digest);
    // This request is behind the first entry in the problems list: its auth becomes none and the
    // user is told.
    EXPECT_EQ(requestNamed(collection, "Partner sign-in (OAuth 2.0)").auth, Auth::none());
    // Inherit and none must stay distinct, since a request that inherits takes its auth from what
    // encloses it and one set to none does not.
    EXPECT_EQ(requestNamed(collection, "List products").auth, Auth::inherit());
    EXPECT_EQ(collection.items[2].folder()->defaults.auth,
        Auth::apikey("X-Orders-Key", "{{ordersKey}}", Auth::Placement::header));
    EXPECT_EQ(requestNamed(collection, "Register webhook").auth, Auth::inherit());
    // The AWS folder's requests get no auth rather than the collection's bearer token.
    EXPECT_EQ(requestNamed(collection, "Monthly report").auth, Auth::none());
    EXPECT_EQ(requestNamed(collection, "Health").auth, Auth::none());
}

TEST_F(PostmanFixture, URLsParametersHeadersAndBodies)
{
    const APIRequest& list = requestNamed(collection, "List products");
    EXPECT_EQ(list.url, "{{baseUrl}}/products?page=1&limit=20&category={{category}}");
    // The disabled sort row is kept here with its enabled flag off, but is absent from the URL
    // above. The three enabled rows stand in the same order in both.
    const std::vector<Param> params { Param("page", "1"), Param("limit", "20", Param::Kind::query, true, "At most 100"),
        Param("category", "{{category}}"), Param("sort", "price", Param::Kind::query, false) };
    EXPECT_EQ(list.params, params);
    EXPECT_EQ(list.headers,
        (std::vector<KeyValue> { KeyValue("Accept", "application/json"), KeyValue("X-Debug", "1", false) }));

    const APIRequest& upload = requestNamed(collection, "Upload product image");
    EXPECT_EQ(upload.params, std::vector<Param> { Param("productId", "42", Param::Kind::path) });
    // Stops the test before the two indexed reads below if a row was lost.
    ASSERT_EQ(upload.body.multipart.size(), 2u);
    // The path comes across as plain text. The picture needn't exist on the machine that runs the
    // tests.
    EXPECT_EQ(upload.body.multipart[0].files, std::vector<std::string> { "/Users/sam/Pictures/mug.png" });
    EXPECT_EQ(upload.body.multipart[1].value, "A blue mug");

    EXPECT_EQ(requestNamed(collection, "Log in").body.mode, Body::Mode::json);
    EXPECT_EQ(requestNamed(collection, "Register webhook").body.mode, Body::Mode::xml);
    // A switched-off form row such as since is kept and marked disabled, so the user can turn it
    // on again.
    EXPECT_EQ(requestNamed(collection, "Search orders").body.form,
        (std::vector<KeyValue> { KeyValue("status", "shipped"), KeyValue("since", "2024-01-01", false) }));
    const APIRequest& csv = requestNamed(collection, "Import orders (CSV)");
    EXPECT_EQ(csv.method, "PUT");
    EXPECT_EQ(csv.body.files, std::vector<FileVariant> { FileVariant("/Users/sam/Downloads/orders.csv", "", true) });
    const APIRequest& graphql = requestNamed(collection, "GraphQL catalog");
    EXPECT_EQ(graphql.kind, RequestKind::graphql);
    // GraphQL variables are held as text, so the line breaks and indentation of the export must
    // survive unchanged.
    EXPECT_EQ(graphql.graphql.variables, "{\n  \"first\": 10\n}");
    EXPECT_EQ(
        requestNamed(collection, "Monthly report").url, "https://reports.{{region}}.example.com/monthly?month=2024-05");
}

APICollection importedFixture(std::string_view name)
{
    // An ASSERT can't be used here because the function returns a value. An empty file is
    // therefore recorded as a failure, with the fixture's name, and the import still runs.
    const std::string bytes = fileBytes(importFixture("postman/" + std::string(name)));
    EXPECT_FALSE(bytes.empty()) << name;
    return Postman::importCollection(bytes);
}

// The "description" of each row of the list at `path` in a written file, in order.
std::vector<std::optional<std::string>> writtenDescriptions(
    const std::filesystem::path& file, std::initializer_list<std::string_view> path)
{
    // Reads the YAML directly instead of through CollectionFiles::load, since the loaded model has
    // no place for some of these descriptions.
    const Tree tree = Tree::parseYAML(fileBytes(file));
    const Tree* rows = &tree;
    // Once a key is missing, rows turns null and stays null for the remaining keys. A wrong path
    // thus gives an empty result, which fails against the expected texts instead of crashing.
    for (const std::string_view key : path)
        rows = rows ? (*rows)[key] : nullptr;
    std::vector<std::optional<std::string>> texts;
    const Tree::Array* list = rows ? rows->arrayValue() : nullptr;
    // Both branches of the conditional yield a temporary array, which the range-based for keeps
    // alive for the whole loop.
    for (const Tree& row : list ? *list : Tree::Array()) {
        const Tree* description = row["description"];
        // A row without a description still adds an entry, so the results line up with the rows by
        // position.
        texts.push_back(description ? description->scalarText() : std::nullopt);
    }
    return texts;
}

TEST(PostmanFixtureFiles, AFileBodyWithoutAFileStaysAFileBody)
{
    const APICollection collection = importedFixture("file-body-without-file.postman_collection.json");
    EXPECT_TRUE(collection.problems.empty());
    testing::TempDir dir;
    CollectionFiles::save(collection, dir / "uploads");
    const APICollection reopened = CollectionFiles::load(dir / "uploads");
    for (const std::string_view name : { "Upload firmware", "Upload log" }) {
        SCOPED_TRACE(name);
        // The same checks run on the import and on the copy read back from disk, so a file body
        // lost in saving or loading shows up too.
        for (const APICollection* each : { &collection, &reopened }) {
            const Body& body = requestNamed(*each, name).body;
            EXPECT_EQ(body.mode, Body::Mode::file);
            // A file body with nothing chosen is one selected entry with an empty path, not an
            // empty list.
            EXPECT_EQ(body.files, std::vector<FileVariant> { FileVariant("", "", true) });
        }
    }
}

TEST(PostmanFixtureFiles, RowDescriptionsAreKeptWhereTheCollectionHoldsThem)
{
    const APICollection collection = importedFixture("row-descriptions.postman_collection.json");
    EXPECT_TRUE(collection.problems.empty());
    const APIRequest& update = requestNamed(collection, "Update member");
    EXPECT_EQ(update.params,
        (std::vector<Param> { Param("org", "acme", Param::Kind::path, true, "The organisation's slug"),
            Param("member", "42", Param::Kind::path) }));
    EXPECT_EQ(update.body.form,
        (std::vector<KeyValue> { KeyValue("email", "sam@example.com", true, "The new sign-in address"),
            KeyValue("notify", "true", false, "Send a mail about it"), KeyValue("team", "core") }));
    const std::vector<Variable> variables { Variable("baseUrl", "https://accounts.example.com/v2"),
        Variable("region", "eu", false), Variable("orgSlug", "acme") };
    EXPECT_EQ(collection.defaults.variables, variables);

    // Variables and form-data rows have no description in the model: the written files hold it.
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "accounts";
    CollectionFiles::save(collection, folder);
    using Texts = std::vector<std::optional<std::string>>;
    // The entries match baseUrl, region and orgSlug in that order; orgSlug has no description,
    // hence the last nullopt.
    EXPECT_EQ(writtenDescriptions(folder / "opencollection.yml", { "request", "variables" }),
        (Texts { "Production; staging is accounts-staging", "Where the data lives", std::nullopt }));
    EXPECT_EQ(
        writtenDescriptions(folder / "Members/folder.yml", { "request", "variables" }), Texts { "Members per page" });
    EXPECT_EQ(writtenDescriptions(folder / "Members/Upload avatar.yml", { "http", "body", "data" }),
        (Texts { "Shown under the picture", "PNG or JPEG, at most 2 MB", std::nullopt }));

    const APICollection reopened = CollectionFiles::load(folder);
    // The extra descriptions in the written files must not be reported as problems on loading.
    EXPECT_TRUE(reopened.problems.empty());
    EXPECT_EQ(reopened.defaults.variables, variables);
    EXPECT_EQ(requestNamed(reopened, "Update member").params, update.params);
    EXPECT_EQ(requestNamed(reopened, "Update member").body.form, update.body.form);
    // Compared with the first import instead of a literal, so this proves only that saving and
    // loading change nothing.
    EXPECT_EQ(requestNamed(reopened, "Upload avatar").body, requestNamed(collection, "Upload avatar").body);
}

TEST(PostmanFixtureFiles, SavedExampleResponsesAreCountedInOneNote)
{
    const APICollection collection = importedFixture("saved-examples.postman_collection.json");
    // Three examples give one plural note with a count, not three notes. The storefront collection
    // covers the singular wording.
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "3 saved example responses weren’t imported: Vellumbry keeps no examples." });
    EXPECT_EQ(collection.allRequests().size(), 3u);
}

TEST(PostmanEnvironmentFixture, SecretsStayFlagged)
{
    const APIEnvironment environment
        = Postman::importEnvironment(fileBytes(importFixture("postman/storefront-staging.postman_environment.json")));
    EXPECT_EQ(environment.name, "Storefront – Staging");
    // The id is the name with ".yml" added; the spaces and the dash stay as they are.
    EXPECT_EQ(environment.id, "Storefront – Staging.yml");
    // The disabled region and the empty token are both kept: neither is a reason to drop a
    // variable.
    const std::vector<Variable> variables { Variable("baseUrl", "https://staging.storefront.example.com/v1"),
        Variable("email", "qa@example.com"), Variable("password", "staging-pass-2024", true, true),
        Variable("ordersKey", "ok_test_51HqLyjWq", true, true), Variable("region", "eu-west-1", false),
        Variable("token", "") };
    EXPECT_EQ(environment.variables, variables);
}

} // namespace
} // namespace vellumbry
