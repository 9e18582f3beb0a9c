// HTTPClient against a real peer: Debian's httpbin, started on 127.0.0.1 for this suite.

#include "transport/HTTPClient.h"

#include "model/Tree.h"
#include "transport/URLError.h"

#include "TestRequests.h"
#include "support/HTTPBinServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace vellumbry {
namespace {

using testing::HTTPBinServer;

using testing::request;

// A missing key and a value that isn't text both give an empty string, so a wrong answer fails a
// comparison instead of dereferencing null.
std::string text(const Tree& tree, std::string_view key)
{
    const Tree* value = tree[key];
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

// A header httpbin saw, from the echo of /headers or /anything; httpbin recases names.
std::optional<std::string> echoedHeader(const Tree& echo, std::string_view name)
{
    // An absent header gives nullopt, while one that is there without a text value gives an empty
    // string; callers rely on the difference to prove that a header was not sent.
    const Tree* headers = echo["headers"];
    if (!headers || !headers->pairs())
        return std::nullopt;
    for (const auto& pair : *headers->pairs()) {
        // This form of std::equal compares lengths as well, so a name that merely starts with the
        // wanted one doesn't match.
        if (std::equal(pair.key.begin(), pair.key.end(), name.begin(), name.end(),
                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return pair.value.stringValue() ? *pair.value.stringValue() : std::string();
    }
    return std::nullopt;
}

std::string percentEncoded(std::string_view text)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string result;
    // Unsigned bytes matter twice: isalnum must not get a negative value, and the shift below has
    // to give 0 to 15.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            result += static_cast<char>(c);
            continue;
        }
        // Two hex digits per byte, high half first: '/' is 0x2F and becomes %2F.
        result += '%';
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

std::string redirectTo(const HTTPBinServer& server, std::string_view target, int status)
{
    // The target is encoded because its own ? and & would otherwise be read as part of this URL's
    // query.
    return server.url("/redirect-to?url=" + percentEncoded(target) + "&status_code=" + std::to_string(status));
}

class HTTPBinPeer : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite, so the derived parameterised suite starts a server of
    // its own.
    static void SetUpTestSuite() { server_ = std::make_unique<HTTPBinServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        // Where httpbin can't be started the tests are skipped with its reason, not failed.
        if (!server_->running())
            GTEST_SKIP() << "httpbin cannot run here: " << server_->failure();
    }

    static const HTTPBinServer& server() { return *server_; }
    // A fresh client per test, so no test sees another's cookies.
    HTTPClient client;

private:
    static inline std::unique_ptr<HTTPBinServer> server_;  // one httpbin per test suite, started before its first test
};

TEST_F(HTTPBinPeer, RedirectChainsOfEveryKindEndAtTheTarget)
{
    for (const char* path : { "/redirect/3", "/relative-redirect/3", "/absolute-redirect/3" }) {
        const auto response = client.send(request("GET", server().url(path)));
        EXPECT_EQ(response.status, 200) << path;
        // The response describes the end of the chain: its url is the target's, and the count
        // tells how many steps led there.
        EXPECT_EQ(response.redirects, 3) << path;
        EXPECT_EQ(response.url, server().url("/get")) << path;
        EXPECT_EQ(text(Tree::parseJSON(response.body), "url"), server().url("/get")) << path;
    }
}

TEST_F(HTTPBinPeer, TheRedirectLimitReturnsTheFirstRedirectBeyondIt)
{
    const auto within = client.send(request("GET", server().url("/redirect/5")));
    EXPECT_EQ(within.status, 200);
    EXPECT_EQ(within.redirects, 5);

    // The limit is five here. Five redirects are followed and the sixth comes back as the response
    // itself, so status is 302 while the count stays 5. Its Location is given as the server wrote
    // it, not resolved to a full URL.
    const auto beyond = client.send(request("GET", server().url("/redirect/6")));
    EXPECT_EQ(beyond.status, 302);
    EXPECT_EQ(beyond.redirects, 5);
    EXPECT_EQ(beyond.value("Location"), "/get");

    auto unfollowed = request("GET", server().url("/absolute-redirect/2"));
    unfollowed.followRedirects = false;
    const auto first = client.send(unfollowed);
    EXPECT_EQ(first.status, 302);
    EXPECT_EQ(first.redirects, 0);
    EXPECT_EQ(first.value("Location"), server().url("/absolute-redirect/1"));
}

struct PostRedirectCase {
    int status;
    const char* method;  // of the request to the target
    bool bodyKept;
};

// HTTPBinPeer derives from plain Test, so the parameter comes in through WithParamInterface.
class HTTPBinPostRedirects : public HTTPBinPeer, public ::testing::WithParamInterface<PostRedirectCase> { };

TEST_P(HTTPBinPostRedirects, RewriteOrKeepMethodAndBody)
{
    const auto& c = GetParam();
    const auto response = client.send(request("POST", redirectTo(server(), "/anything", c.status),
        { { "Content-Type", "application/json" }, { "X-Keep", "yes" } }, R"({"a":1})"));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.redirects, 1);
    const auto echo = Tree::parseJSON(response.body);
    EXPECT_EQ(text(echo, "method"), c.method);
    EXPECT_EQ(text(echo, "data"), c.bodyKept ? R"({"a":1})" : "");
    // Content-Type describes the body and must go when the body goes; X-Keep is unrelated and has
    // to survive in both cases.
    EXPECT_EQ(echoedHeader(echo, "Content-Type").has_value(), c.bodyKept);
    EXPECT_EQ(echoedHeader(echo, "X-Keep"), "yes");
}

// 301, 302 and 303 turn a POST into a GET without a body; 307 and 308 repeat it unchanged.
INSTANTIATE_TEST_SUITE_P(HTTPBinPeer, HTTPBinPostRedirects,
    ::testing::Values(PostRedirectCase { 301, "GET", false }, PostRedirectCase { 302, "GET", false },
        PostRedirectCase { 303, "GET", false }, PostRedirectCase { 307, "POST", true },
        PostRedirectCase { 308, "POST", true }),
    [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(HTTPBinPeer, BasicAndDigestCredentialsAnswerTheChallenge)
{
    for (const char* path : { "/basic-auth/u/p", "/digest-auth/auth/u/p", "/digest-auth/auth/u/p/SHA-256" }) {
        // Without credentials the challenge itself is the response.
        EXPECT_EQ(client.send(request("GET", server().url(path))).status, 401) << path;

        auto right = request("GET", server().url(path));
        // Despite its name the field also answers the Basic challenge of the first path.
        right.digest = DigestCredentials { "u", "p" };
        const auto accepted = client.send(right);
        ASSERT_EQ(accepted.status, 200) << path;
        const auto echo = Tree::parseJSON(accepted.body);
        EXPECT_EQ(echo["authenticated"]->boolValue(), true) << path;
        EXPECT_EQ(text(echo, "user"), "u") << path;

        // Sent right after a success on the same client, so a 401 here shows that the accepted
        // login isn't reused for other credentials.
        auto wrong = right;
        wrong.digest = DigestCredentials { "u", "nope" };
        EXPECT_EQ(client.send(wrong).status, 401) << path;
    }
}

TEST_F(HTTPBinPeer, CredentialsFollowRedirectsOnlyWithinTheirOrigin)
{
    // A second server on the same address but another port, which is enough to make it another
    // origin.
    const HTTPBinServer other;
    ASSERT_TRUE(other.running()) << other.failure();
    const std::vector<Header> secrets { { "Authorization", "Bearer abc" }, { "Cookie", "session=1" },
        { "X-API-Key", "k" } };

    for (const char* path : { "/basic-auth/u/p", "/digest-auth/auth/u/p" }) {
        // The redirect stays on the first server, so the challenge at its target is answered.
        auto home = request("GET", redirectTo(server(), server().url(path), 302));
        home.digest = DigestCredentials { "u", "p" };
        EXPECT_EQ(client.send(home).status, 200) << path;

        auto away = request("GET", redirectTo(server(), other.url(path), 302));
        away.digest = DigestCredentials { "u", "p" };
        const auto refused = client.send(away);
        // The redirect is followed, as the url shows, but the other origin's challenge gets no
        // answer and its 401 is returned.
        EXPECT_EQ(refused.status, 401) << path;
        EXPECT_EQ(refused.url, other.url(path));
    }

    // A client of its own, with no cookies in its jar: those follow the host whatever the port.
    HTTPClient fresh;
    auto headers = secrets;
    // A harmless header as a control: it has to reach the other origin, which shows that the
    // secrets were picked out and headers weren't dropped wholesale.
    headers.push_back({ "X-Plain", "p" });
    // 307 repeats the request as it was, so a header that goes missing was removed for its origin
    // and not by a method change.
    const auto sameOrigin
        = Tree::parseJSON(fresh.send(request("GET", redirectTo(server(), server().url("/headers"), 307), headers)).body);
    for (const auto& header : secrets)
        EXPECT_EQ(echoedHeader(sameOrigin, header.name), header.value) << header.name;

    const auto otherOrigin
        = Tree::parseJSON(fresh.send(request("GET", redirectTo(server(), other.url("/headers"), 307), headers)).body);
    for (const auto& header : secrets)
        EXPECT_EQ(echoedHeader(otherOrigin, header.name), std::nullopt) << header.name;
    EXPECT_EQ(echoedHeader(otherOrigin, "X-Plain"), "p");
}

TEST_F(HTTPBinPeer, CompressedBodiesArriveDecoded)
{
    for (const auto& [path, flag] : { std::pair { "/gzip", "gzipped" }, std::pair { "/deflate", "deflated" },
             std::pair { "/brotli", "brotli" } }) {
        const auto response = client.send(request("GET", server().url(path)));
        ASSERT_EQ(response.status, 200) << path;
        // Parsing the body as JSON is the real check, since bytes left compressed wouldn't parse.
        const auto echo = Tree::parseJSON(response.body);
        // Asserted before the dereference below; the first bytes of the body help to see what came
        // instead.
        ASSERT_NE(echo[flag], nullptr) << path << ": " << response.body.substr(0, 40);
        EXPECT_EQ(echo[flag]->boolValue(), true) << path;
    }
}

TEST_F(HTTPBinPeer, StreamedLinesArriveWhole)
{
    const auto response = client.send(request("GET", server().url("/stream/5")));
    ASSERT_EQ(response.status, 200);
    std::vector<std::int64_t> ids;
    std::string_view rest = response.body;
    // One JSON object per line. The last line may lack its line feed: find then gives npos, substr
    // takes the rest and the whole rest is removed, so the loop ends.
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        // -1 stands for an id that isn't a number, which can't occur in the expected list.
        ids.push_back(Tree::parseJSON(line)["id"]->intValue().value_or(-1));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t> { 0, 1, 2, 3, 4 }));
}

TEST_F(HTTPBinPeer, TimeOutsAreIdleTimeOuts)
{
    // Six bytes 0.4 s apart: longer in all than the time-out, but never quiet that long.
    auto slow = request("GET", server().url("/drip?numbytes=6&duration=2.4&delay=0"));
    slow.timeout = 1.5;
    const auto dripped = client.send(slow);
    EXPECT_EQ(dripped.status, 200);
    EXPECT_EQ(dripped.body, "******");

    // One byte, then four quiet seconds.
    auto stalled = request("GET", server().url("/drip?numbytes=2&duration=8&delay=0"));
    stalled.timeout = 1.5;
    // Nothing arrives for three seconds, not even headers, so the time-out has to cover the wait
    // for the first byte too.
    auto delayed = request("GET", server().url("/delay/3"));
    delayed.timeout = 1;
    for (const auto& prepared : { stalled, delayed }) {
        try {
            client.send(prepared);
            // Reached only when the send returned; without it a missing time-out would pass
            // unnoticed.
            ADD_FAILURE() << prepared.url << " was not cut";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::Code::timedOut) << prepared.url << ": " << error.what();
            EXPECT_EQ(error.failingURL(), prepared.url);
        }
    }
}

}  // namespace
}  // namespace vellumbry
