#include "building/URLText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    using Items = std::vector<URLText::QueryItem>;

    TEST(URLText, EncodesWithEachCharacterSet)
    {
        EXPECT_EQ(URLText::percentEncoded("a b/é~"), "a%20b%2F%C3%A9~");
        EXPECT_EQ(URLText::percentEncoded("{{x}}"), "%7B%7Bx%7D%7D");
        EXPECT_EQ(URLText::formEncoded("a b+c"), "a+b%2Bc");
        EXPECT_EQ(URLText::encodePathValue("a/b c"), "a%2Fb%20c");
        EXPECT_EQ(URLText::encodePathValue("x:y@z!$&'()*+,;=%"), "x:y@z!$&'()*+,;=%");
        EXPECT_EQ(URLText::formBody({ { "a b", "c+d" }, { "e", "f&g" } }), "a+b=c%2Bd&e=f%26g");
        EXPECT_EQ(URLText::formBody({}), "");
    }

    TEST(URLText, SplitsAndDecodesQueries)
    {
        EXPECT_EQ(URLText::queryItems("a=1&&b=2=3&c"), (Items { { "a", "1" }, { "b", "2=3" }, { "c", "" } }));
        EXPECT_EQ(URLText::queryItems("q=a+b%20c"), (Items { { "q", "a b c" } }));
        EXPECT_EQ(URLText::queryItems("x=%zz+1"), (Items { { "x", "%zz+1" } }));
        EXPECT_EQ(URLText::queryItems("=v&%FF=1"), (Items { { "", "v" }, { "%FF", "1" } }));
        EXPECT_EQ(URLText::rawQueryItemsInURL("h/p?q=a+b#frag"), (Items { { "q", "a+b" } }));
        EXPECT_EQ(URLText::queryItemsInURL("h/p?q=a+b#frag"), (Items { { "q", "a b" } }));
        EXPECT_TRUE(URLText::rawQueryItemsInURL("h/p#a=1").empty());
    }

    TEST(URLText, AppendsQueryItems)
    {
        const struct {
            std::string url;
            std::string expected;
        } cases[] = {
            { "h/p", "h/p?a=1" },
            { "h/p?", "h/p?a=1" },
            { "h/p?x=1", "h/p?x=1&a=1" },
            { "h/p?x=1&", "h/p?x=1&a=1" },
            { "h/p#f", "h/p?a=1#f" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(URLText::appendingQuery({ { "a", "1" } }, c.url), c.expected) << c.url;
        EXPECT_EQ(URLText::appendingQuery({ { "a", "x y" }, { "b", "{{x}}" } }, "h"), "h?a=x%20y&b=%7B%7Bx%7D%7D");
        EXPECT_EQ(URLText::appendingQuery({}, "h/p?"), "h/p?");
    }

    TEST(URLText, ReplacesOnlyWholePathSegments)
    {
        EXPECT_EQ(URLText::replacingPathParam("id", "7", "h/users/:id/x/:id?y=:id"), "h/users/7/x/7?y=:id");
        EXPECT_EQ(URLText::replacingPathParam("id", "7", "h/:idx/:id#:id"), "h/:idx/7#:id");
        EXPECT_EQ(URLText::replacingPathParam("id", "7", ":id/:id"), ":id/7");
    }

    TEST(URLText, FindsPathParameters)
    {
        EXPECT_EQ(URLText::pathParams("http://h:8080/users/:id/posts/:postId?x=:y"),
            (std::vector<std::string> { "id", "postId" }));
        EXPECT_EQ(URLText::pathParams("h:80/a/:/b"), std::vector<std::string> {});
        EXPECT_EQ(URLText::pathParams("{{base}}/:a/:a"), (std::vector<std::string> { "a", "a" }));
        EXPECT_EQ(URLText::pathParams("http://:host"), std::vector<std::string> {});
    }

    TEST(URLText, MakesSendableURLs)
    {
        const struct {
            std::string text;
            bool encode;
            bool webSocket;
            std::optional<std::string> expected;
        } cases[] = {
            { "example.com/a", true, false, "http://example.com/a" },
            { "example.com/a", true, true, "ws://example.com/a" },
            { "https://h/a b", true, false, "https://h/a%20b" },
            { "https://h/a b", false, false, "https://h/a%20b" },
            { "https://h/50%?x=%41", true, false, "https://h/50%25?x=%41" },
            { "https://h/%2F", false, false, "https://h/%2F" },
            { "https://h/é", false, false, "https://h/%C3%A9" },
            { "https://user:pw@[::1]:8080/p?q#f", false, false, "https://user:pw@[::1]:8080/p?q#f" },
            { "", true, false, std::nullopt },
            { "http://", true, false, std::nullopt },
            { "http:///path", true, false, std::nullopt },
            { "http://:80/", true, false, std::nullopt },
            { "http://h:port/", true, false, std::nullopt },
        };
        for (const auto& c : cases)
            EXPECT_EQ(URLText::makeURL(c.text, c.encode, c.webSocket), c.expected) << c.text;
    }

    TEST(URLText, ParsesOnlyURLReferences)
    {
        EXPECT_TRUE(URLText::parse("https://h/p?a=1#f"));
        EXPECT_TRUE(URLText::parse("relative/path?a=1"));
        EXPECT_FALSE(URLText::parse("https://h/a b"));
        EXPECT_FALSE(URLText::parse("https://h/%zz"));
        EXPECT_FALSE(URLText::parse("https://h/p#a#b"));
        EXPECT_FALSE(URLText::parse("https://h/[x]"));
        const auto parts = URLText::parse("wss://a@b.example:9/p?q=1#top");
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->scheme, "wss");
        EXPECT_EQ(parts->host, "b.example");
        EXPECT_EQ(parts->query, "q=1");
        EXPECT_EQ(parts->fragment, "top");
    }

}  // namespace
}  // namespace vellumbry
