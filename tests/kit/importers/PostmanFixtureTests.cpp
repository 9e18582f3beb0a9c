// Real-style Postman exports: a v2.1 collection with folders, auth of every kind, scripts,
// variables and every body mode, and an environment with secrets.

#include "ImportFiles.h"
#include "importers/Postman.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using testing::fileBytes;
using testing::importFixture;

const APIRequest& requestNamed(const APICollection& collection, std::string_view name)
{
    for (const APIRequest* request : collection.allRequests()) {
        if (request->name == name)
            return *request;
    }
    throw std::runtime_error("no request named " + std::string(name));
}

class PostmanFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bytes = fileBytes(importFixture("postman/storefront.postman_collection.json"));
        ASSERT_FALSE(bytes.empty());
        collection = Postman::importCollection(bytes);
    }

    APICollection collection;
};

TEST_F(PostmanFixture, TheTreeAndWhatDidNotComeAcross)
{
    EXPECT_EQ(collection.name, "Storefront API");
    EXPECT_TRUE(collection.docs.starts_with("Requests for the **Storefront** REST API."));
    EXPECT_EQ(collection.allRequests().size(), 15u);
    EXPECT_EQ(collection.allFolders().size(), 5u);
    std::vector<std::string> topLevel;
    for (const CollectionItem& item : collection.items)
        topLevel.push_back(item.name());
    EXPECT_EQ(topLevel,
        (std::vector<std::string> { "Auth", "Products", "Orders", "Reports (AWS)", "GraphQL catalog", "Health" }));
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> {
            "“Partner sign-in (OAuth 2.0)” uses OAuth 2.0 auth, which Vellumbry doesn’t import yet. It’s set to No "
            "Auth.",
            "“Reports (AWS)” uses AWS Signature auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
        }));
}

TEST_F(PostmanFixture, DefaultsVariablesAndScripts)
{
    EXPECT_EQ(collection.defaults.auth, Auth::bearer("{{token}}"));
    EXPECT_TRUE(collection.defaults.scripts.beforeRequest.starts_with("pm.request.headers.add("));
    EXPECT_EQ(collection.defaults.scripts.tests, "");
    const std::vector<Variable> variables { Variable("baseUrl", "https://api.storefront.example.com/v1"),
        Variable("category", "kitchen"), Variable("clientSecret", "c8a1f0e9b2d74e55", true, true),
        Variable("email", "sam@example.com") };
    EXPECT_EQ(collection.defaults.variables, variables);

    const APIFolder& products = *collection.items[1].folder();
    EXPECT_EQ(products.defaults.auth, Auth::none());
    EXPECT_TRUE(products.defaults.scripts.tests.starts_with("pm.test(\"Responds quickly\""));
    EXPECT_EQ(requestNamed(collection, "Log in").scripts.tests.substr(0, 32), "pm.test(\"Status is 200\", functio");
    EXPECT_EQ(requestNamed(collection, "Create product").scripts.beforeRequest,
        "pm.variables.set(\"sku\", \"SKU-\" + Date.now());");
}

TEST_F(PostmanFixture, AuthOfEveryKind)
{
    Auth digest = Auth::basic("legacy", "{{legacyPassword}}");
    digest.mode = Auth::Mode::digest;
    EXPECT_EQ(requestNamed(collection, "Log in").auth, Auth::none());
    EXPECT_EQ(requestNamed(collection, "Refresh (Basic)").auth, Auth::basic("{{clientId}}", "{{clientSecret}}"));
    EXPECT_EQ(requestNamed(collection, "Legacy (Digest)").auth, digest);
    EXPECT_EQ(requestNamed(collection, "Partner sign-in (OAuth 2.0)").auth, Auth::none());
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
    const std::vector<Param> params { Param("page", "1"), Param("limit", "20", Param::Kind::query, true, "At most 100"),
        Param("category", "{{category}}"), Param("sort", "price", Param::Kind::query, false) };
    EXPECT_EQ(list.params, params);
    EXPECT_EQ(list.headers,
        (std::vector<KeyValue> { KeyValue("Accept", "application/json"), KeyValue("X-Debug", "1", false) }));

    const APIRequest& upload = requestNamed(collection, "Upload product image");
    EXPECT_EQ(upload.params, std::vector<Param> { Param("productId", "42", Param::Kind::path) });
    ASSERT_EQ(upload.body.multipart.size(), 2u);
    EXPECT_EQ(upload.body.multipart[0].files, std::vector<std::string> { "/Users/sam/Pictures/mug.png" });
    EXPECT_EQ(upload.body.multipart[1].value, "A blue mug");

    EXPECT_EQ(requestNamed(collection, "Log in").body.mode, Body::Mode::json);
    EXPECT_EQ(requestNamed(collection, "Register webhook").body.mode, Body::Mode::xml);
    EXPECT_EQ(requestNamed(collection, "Search orders").body.form,
        (std::vector<KeyValue> { KeyValue("status", "shipped"), KeyValue("since", "2024-01-01", false) }));
    const APIRequest& csv = requestNamed(collection, "Import orders (CSV)");
    EXPECT_EQ(csv.method, "PUT");
    EXPECT_EQ(csv.body.files, std::vector<FileVariant> { FileVariant("/Users/sam/Downloads/orders.csv", "", true) });
    const APIRequest& graphql = requestNamed(collection, "GraphQL catalog");
    EXPECT_EQ(graphql.kind, RequestKind::graphql);
    EXPECT_EQ(graphql.graphql.variables, "{\n  \"first\": 10\n}");
    EXPECT_EQ(
        requestNamed(collection, "Monthly report").url, "https://reports.{{region}}.example.com/monthly?month=2024-05");
}

TEST(PostmanEnvironmentFixture, SecretsStayFlagged)
{
    const APIEnvironment environment
        = Postman::importEnvironment(fileBytes(importFixture("postman/storefront-staging.postman_environment.json")));
    EXPECT_EQ(environment.name, "Storefront – Staging");
    EXPECT_EQ(environment.id, "Storefront – Staging.yml");
    const std::vector<Variable> variables { Variable("baseUrl", "https://staging.storefront.example.com/v1"),
        Variable("email", "qa@example.com"), Variable("password", "staging-pass-2024", true, true),
        Variable("ordersKey", "ok_test_51HqLyjWq", true, true), Variable("region", "eu-west-1", false),
        Variable("token", "") };
    EXPECT_EQ(environment.variables, variables);
}

} // namespace
} // namespace vellumbry
