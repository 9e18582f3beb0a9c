/*
 * Checks what is left of secrets in the copy of a request kept for history. Values are masked by
 * the name they stand under, in query strings, headers, parameters, variables and MCP environment
 * entries, while {{references}} and blank values stay as they are. A literal known to come from
 * the keyring is written back as its reference instead of the mask. The last test covers the two
 * functions that sort header names.
 */
#include "building/HistoryMasking.h"
#include "building/SecretScrubber.h"
#include "building/URLText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    const std::string mask = "\u2022\u2022\u2022";

    TEST(HistoryMasking, MasksSecretQueryValuesInURLs)
    {
        // Names are compared decoded and without case, so Sig and access%5Ftoken both count, while
        // the rest of the URL keeps its exact spelling. Empty or blank values and references, even
        // percent-encoded ones such as %7B%7Bk%7D%7D, stay, and code=x after the # is not part of
        // the query.
        const std::pair<std::string, std::string> cases[] = {
            { "https://h/p", "https://h/p" },
            { "https://h/p?code=abc&page=2#code=x", "https://h/p?code=" + mask + "&page=2#code=x" },
            { "https://h/p?Sig=1&access%5Ftoken=t&key=", "https://h/p?Sig=" + mask + "&access%5Ftoken=" + mask + "&key=" },
            { "https://h/p?key=%7B%7Bk%7D%7D&&api_key=a+b", "https://h/p?key=%7B%7Bk%7D%7D&&api_key=" + mask },
            { "{{base}}/p?api_key=abc&token={{t}}&x=1", "{{base}}/p?api_key=" + mask + "&token={{t}}&x=1" },
            { "https://h/p?key=a b&signature= ", "https://h/p?key=" + mask + "&signature= " },
        };
        for (const auto& [url, expected] : cases)
            EXPECT_EQ(HistoryMasking::maskSecretQueryValues(url), expected) << url;
    }

    TEST(HistoryMasking, MasksTheHistoryCopyOfARequest)
    {
        APIRequest sent("r.yml", "r", RequestKind::http, "GET", "https://h/p?token=abc");
        sent.auth = Auth::basic("user", "pw");
        // The auth is basic, but a token left in the field beside it still has to be masked.
        sent.auth.token = "leftover";
        sent.auth.value = "{{apiKey}}";
        sent.headers = { KeyValue("Authorization", "bearer xyz"), KeyValue("Authorization", "Basic"),
            KeyValue("X-Goog-Api-Key", "g"), KeyValue("Cookie", "sid=1"), KeyValue("X-Request-Id", "shown") };
        sent.params = { Param("code", "c"), Param("Code", "c"), Param("access_token", "t"), Param("page", "2"),
            Param("sig", "{{sig}}"), Param("id", "7", Param::Kind::path) };
        sent.variables = { Variable("apiSecret", "s"), Variable("page", "3") };
        sent.mcp.env = { KeyValue("DB_PASSWORD", "pw"), KeyValue("PATH", "/bin") };
        sent.body = Body::json("{\"password\":\"kept\"}");

        const APIRequest copy = SecretScrubber::maskedForHistory(sent);
        EXPECT_EQ(copy.auth.password, mask);
        EXPECT_EQ(copy.auth.token, mask);
        EXPECT_EQ(copy.auth.value, "{{apiKey}}");
        EXPECT_EQ(copy.auth.username, "user");
        // A scheme in front of the credentials survives, written as Bearer for bearer; a lone
        // Basic has nothing after it to hide.
        const std::vector<std::string> headerValues { "Bearer " + mask, "Basic", mask, mask, "shown" };
        for (std::size_t index = 0; index < headerValues.size(); ++index)
            EXPECT_EQ(copy.headers[index].value, headerValues[index]);
        const std::vector<std::string> paramValues { mask, mask, mask, "2", "{{sig}}", "7" };
        for (std::size_t index = 0; index < paramValues.size(); ++index)
            EXPECT_EQ(copy.params[index].value, paramValues[index]) << copy.params[index].name;
        EXPECT_EQ(copy.variables[0].value, mask);
        EXPECT_EQ(copy.variables[1].value, "3");
        EXPECT_EQ(copy.mcp.env[0].value, mask);
        EXPECT_EQ(copy.mcp.env[1].value, "/bin");
        EXPECT_EQ(copy.url, "https://h/p?token=" + mask);
        // The body is copied unchanged, password field included.
        EXPECT_EQ(copy.body, sent.body);
        EXPECT_EQ(sent.auth.password, "pw");
        EXPECT_EQ(sent.headers[0].value, "bearer xyz");

        APIRequest blank = sent;
        blank.auth.password = "  ";
        EXPECT_EQ(SecretScrubber::maskedForHistory(blank).auth.password, "  ");
    }

    // A literal the send took from the keyring is written as the reference that holds it.
    TEST(HistoryMasking, ALiteralFromTheKeyringKeepsItsReference)
    {
        APIRequest sent("r.yml", "r", RequestKind::http, "GET", "https://h/p?key=k-1&sig=other");
        sent.auth = Auth::bearer("t-1");
        sent.headers = { KeyValue("Authorization", "Bearer t-1") };
        // Parameters come from the URL, so index 0 is key and index 1 is sig; the URL and the list
        // have to be masked alike.
        sent.params = URLText::params(sent.url, {});
        // k-1 and t-1 are in this list and turn into {{apiKey}} and {{token}}; the sig value is
        // not, so it gets the mask.
        const APIRequest copy = SecretScrubber::maskedForHistory(sent, { { "token", "t-1" }, { "apiKey", "k-1" } });
        EXPECT_EQ(copy.auth.token, "{{token}}");
        EXPECT_EQ(copy.headers[0].value, "Bearer {{token}}");
        EXPECT_EQ(copy.url, "https://h/p?key={{apiKey}}&sig=" + mask);
        EXPECT_EQ(copy.params[0].value, "{{apiKey}}");
        EXPECT_EQ(copy.params[1].value, mask);
    }

    TEST(HistoryMasking, TellsSecretResponseHeaders)
    {
        for (const std::string name : { "Set-Cookie", "WWW-Authenticate", "Proxy-Authenticate", "X-Api-Key",
                 "X-Secret-Token", "authorization" })
            EXPECT_TRUE(SecretScrubber::isSecretHeader(name)) << name;
        for (const std::string name : { "Content-Type", "X-RateLimit-Remaining" })
            EXPECT_FALSE(SecretScrubber::isSecretHeader(name)) << name;
        // The two checks differ: X-Secret-Token is a secret header by the loop above but not a
        // credential header.
        EXPECT_FALSE(SecretScrubber::isCredentialHeader("X-Secret-Token"));
    }

}  // namespace
}  // namespace vellumbry
