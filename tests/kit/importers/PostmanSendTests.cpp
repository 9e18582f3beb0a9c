// What a request imported from Postman sends, checked where it arrives: the collection is written
// as a collection folder and opened again, as an import does, and each request goes through the
// builder and the HTTP client to a local server. It must send what Postman sends.

#include "ImportFiles.h"
#include "importers/Postman.h"

#include "building/RequestBuilder.h"
#include "storage/CollectionFiles.h"
#include "support/RecordingServer.h"
#include "support/TempDir.h"
#include "transport/HTTPClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>

namespace vellumbry {
namespace {

using testing::fileBytes;
using testing::importFixture;
using testing::LocalHTTPServer;
using testing::requestNamed;

// A header's value as it arrived; nothing when the request carried no such header.
std::optional<std::string> arrived(const LocalHTTPServer::Request& request, std::string_view name)
{
    // The lengths are compared first because strncasecmp looks at no more than name.size()
    // characters: without that check, looking for "Content" would also match "Content-Type".
    // Letter case is ignored, as HTTP header names require. If a header came twice, the first one
    // counts.
    const auto found = std::find_if(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() && strncasecmp(header.first.data(), name.data(), name.size()) == 0;
    });
    return found == request.headers.end() ? std::nullopt : std::optional(found->second);
}

// GoogleTest builds a new fixture for every test, so no test sees the folder, variables or
// received requests of another. Members end in reverse order, so the client goes before the server
// it talks to.
class PostmanSend : public ::testing::Test {
protected:
    PostmanSend()
    {
        // The final character, the slash of the path asked for, is cut off. A request written as
        // {{baseUrl}}/products then arrives as /products and not as //products, which the targets
        // compared below depend on.
        const std::string root = server_.url("/");
        context_.environment["baseUrl"] = root.substr(0, root.size() - 1);
    }

    // The fixture imported, then written into a folder of its own and opened from there.
    APICollection opened(std::string_view fixture)
    {
        // Kept in a member because the tests look at two stages: the imported collection as the
        // importer made it, with its problems, and the returned one after it has been through the
        // disk. A test must therefore call this before it reads the member.
        imported = Postman::importCollection(fileBytes(importFixture("postman/" + std::string(fixture))));
        const std::filesystem::path folder = dir_ / fixture;
        CollectionFiles::save(imported, folder);
        return CollectionFiles::load(folder);
    }

    // What the server received when the request of this name was sent.
    LocalHTTPServer::Request sent(const APICollection& collection, std::string_view name)
    {
        // The response is ignored, since what counts here is what the server recorded. The request
        // is looked up in the collection passed in, so sending the loaded one also tests that
        // saving and loading lost nothing.
        client_.send(RequestBuilder::prepare(requestNamed(collection, name), collection, context_));
        // Several requests go to the same server in one test, so a count of one holds only while
        // each take empties the list. A request sent twice would show up here as well.
        std::vector<LocalHTTPServer::Request> received = server_.takeReceived();
        EXPECT_EQ(received.size(), 1u) << name;
        // The check above doesn't stop the test, and back() on an empty vector is undefined. An
        // empty request lets the caller's comparisons fail normally instead.
        return received.empty() ? LocalHTTPServer::Request() : received.back();
    }

    // Filled by opened(), and empty until then.
    APICollection imported;
    testing::TempDir dir_;
    SendContext context_;
    testing::RecordingServer server_;
    HTTPClient client_;
};

TEST_F(PostmanSend, OAuth2TokensGoOutAsPostmanAddsThem)
{
    const APICollection collection = opened("oauth2-held-tokens.postman_collection.json");
    EXPECT_EQ(imported.defaults.auth, Auth::bearer("{{ctp_access_token}}"));
    EXPECT_EQ(imported.items[1].folder()->defaults.auth,
        Auth::apikey("access_token", "{{partner_token}}", Auth::Placement::query));
    // Bearer auth would put its own word before the token. A token with another prefix is
    // therefore held as an API key named Authorization, with the prefix as part of the value.
    EXPECT_EQ(requestNamed(imported, "Legacy profile").auth,
        Auth::apikey("Authorization", "Token legacy-7f3a", Auth::Placement::header));
    EXPECT_EQ(requestNamed(imported, "Get a token").auth, Auth::none());
    EXPECT_EQ(imported.problems,
        std::vector<std::string> {
            "“Get a token” uses OAuth 2.0 auth, which Vellumbry doesn’t import yet. It’s set to No Auth." });

    struct Case {
        std::string_view request;
        std::string_view target;
        std::optional<std::string_view> authorization;
    };
    // The folder's API key replaces the collection's bearer token, so "List partners" must arrive
    // without an Authorization header. Its token joins the query the URL already had: page=2
    // becomes page=2&access_token=pt-55.
    const Case cases[] = {
        { "List products", "/products", "Bearer ctp-91c2" },
        { "List partners", "/partners?page=2&access_token=pt-55", std::nullopt },
        { "Legacy profile", "/me", "Token legacy-7f3a" },
        { "Get a token", "/session", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.request);
        const LocalHTTPServer::Request request = sent(collection, test.request);
        EXPECT_EQ(request.target, test.target);
        // Nothing equals only nothing here, so a header that arrived with an empty value would
        // fail where none is expected.
        EXPECT_EQ(arrived(request, "Authorization"), test.authorization);
    }
}

TEST_F(PostmanSend, GETAndHEADBodiesOnlyWherePostmanKeepsThem)
{
    const APICollection collection = opened("get-head-bodies.postman_collection.json");
    EXPECT_EQ(imported.problems,
        std::vector<std::string> {
            "3 request bodies weren’t imported: Postman doesn’t send a body with GET or HEAD." });
    EXPECT_EQ(requestNamed(imported, "Find users").body, Body());
    EXPECT_EQ(requestNamed(imported, "Check a user").body, Body());

    struct Case {
        std::string_view request;
        std::string_view method;
        std::string_view body;
        std::optional<std::string_view> contentType;
    };
    // Rows with an empty body also expect no Content-Type: a dropped body must not leave its type
    // behind. "Search with a body" and "Query report" are the opposite case, a GET whose body must
    // reach the server.
    const Case cases[] = {
        { "Find users", "GET", "", std::nullopt },
        { "Search with a body", "GET", R"({"query":{"match":{"title":"mug"}}})", "application/json" },
        { "Check a user", "HEAD", "", std::nullopt },
        { "Create user", "POST", R"({"name":"sam"})", "application/json" },
        { "Query report", "GET", "month=5", "text/plain" },
        { "Report status", "GET", "", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.request);
        const LocalHTTPServer::Request request = sent(collection, test.request);
        EXPECT_EQ(request.method, test.method);
        EXPECT_EQ(request.body, test.body);
        EXPECT_EQ(arrived(request, "Content-Type"), test.contentType);
    }
}

TEST_F(PostmanSend, EmptyBodiesGoOutAsNoBody)
{
    const APICollection collection = opened("empty-bodies.postman_collection.json");
    for (const std::string_view name : { "Start job", "Log out", "Clear avatar", "Touch" })
        EXPECT_EQ(requestNamed(imported, name).body, Body()) << name;
    // An empty body loses nothing when it becomes no body, so no note is due, unlike the GET and
    // HEAD bodies dropped in the test above.
    EXPECT_TRUE(imported.problems.empty());

    struct Case {
        std::string_view request;
        std::string_view method;
        std::optional<std::string_view> contentType;
    };
    const Case cases[] = {
        { "Start job", "POST", std::nullopt },
        { "Log out", "POST", std::nullopt },
        { "Clear avatar", "PUT", std::nullopt },
        // The request's own header goes out, in Postman as here.
        { "Touch", "PATCH", "application/json" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.request);
        const LocalHTTPServer::Request request = sent(collection, test.request);
        EXPECT_EQ(request.method, test.method);
        // A missing body and an empty one look the same here. The Content-Type check on the next
        // line is what can tell them apart.
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(arrived(request, "Content-Type"), test.contentType);
    }
}

} // namespace
} // namespace vellumbry
