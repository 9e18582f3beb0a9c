/*
 * Pins how URL text is encoded, split, repaired and kept in step with editable parameter rows.
 * replacingQuery writes rows into a URL, params reads them back, and syncParams also compares the
 * old URL with the new one. Query rows are matched to the URL by position and path rows by name,
 * and a matched row keeps its id.
 */
#include "building/URLText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    using Items = std::vector<URLText::QueryItem>;

    TEST(URLText, EncodesWithEachCharacterSet)
    {
        EXPECT_EQ(URLText::percentEncoded("a b/é~"), "a%20b%2F%C3%A9~");
        EXPECT_EQ(URLText::percentEncoded("{{x}}"), "%7B%7Bx%7D%7D");
        // In form encoding a space turns into "+", so a literal "+" has to be escaped as %2B to
        // stay distinct.
        EXPECT_EQ(URLText::formEncoded("a b+c"), "a+b%2Bc");
        EXPECT_EQ(URLText::encodePathValue("a/b c"), "a%2Fb%20c");
        // A % passes through, so escapes already in a path value are not escaped twice.
        EXPECT_EQ(URLText::encodePathValue("x:y@z!$&'()*+,;=%"), "x:y@z!$&'()*+,;=%");
        EXPECT_EQ(URLText::formBody({ { "a b", "c+d" }, { "e", "f&g" } }), "a+b=c%2Bd&e=f%26g");
        EXPECT_EQ(URLText::formBody({}), "");
    }

    TEST(URLText, SplitsAndDecodesQueries)
    {
        // Empty pairs are skipped, the first "=" splits name from value, and a pair without "="
        // gets an empty value.
        EXPECT_EQ(URLText::queryItems("a=1&&b=2=3&c"), (Items { { "a", "1" }, { "b", "2=3" }, { "c", "" } }));
        EXPECT_EQ(URLText::queryItems("q=a+b%20c"), (Items { { "q", "a b c" } }));
        // One malformed escape leaves the whole text undecoded, so even its "+" does not become a
        // space. The %FF below is well formed but not valid UTF-8 by itself, so it stays too.
        EXPECT_EQ(URLText::queryItems("x=%zz+1"), (Items { { "x", "%zz+1" } }));
        EXPECT_EQ(URLText::queryItems("=v&%FF=1"), (Items { { "", "v" }, { "%FF", "1" } }));
        EXPECT_EQ(URLText::rawQueryItemsInURL("h/p?q=a+b#frag"), (Items { { "q", "a+b" } }));
        EXPECT_EQ(URLText::queryItemsInURL("h/p?q=a+b#frag"), (Items { { "q", "a b" } }));
        EXPECT_TRUE(URLText::rawQueryItemsInURL("h/p#a=1").empty());
    }

    TEST(URLText, AppendsQueryItems)
    {
        // The joining character depends on how the URL ends: "?" or "&" is added only where it is
        // not already there, and a fragment stays last.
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
        // A segment counts only after a slash, so the leading :id stays.
        EXPECT_EQ(URLText::replacingPathParam("id", "7", ":id/:id"), ":id/7");
    }

    TEST(URLText, FindsPathParameters)
    {
        // The port's colon does not begin a segment, so 8080 is no parameter.
        EXPECT_EQ(URLText::pathParams("http://h:8080/users/:id/posts/:postId?x=:y"),
            (std::vector<std::string> { "id", "postId" }));
        EXPECT_EQ(URLText::pathParams("h:80/a/:/b"), std::vector<std::string> {});
        EXPECT_EQ(URLText::pathParams("{{base}}/:a/:a"), (std::vector<std::string> { "a", "a" }));
        EXPECT_EQ(URLText::pathParams("http://:host"), std::vector<std::string> {});
    }

    TEST(URLText, MakesSendableURLs)
    {
        // The webSocket flag picks ws instead of http for text without a scheme. A space is
        // escaped with encode on or off; with it on, the lone % in "50%" becomes %25 while the
        // valid escape %41 stays. A missing host or a port that is not a number gives
        // std::nullopt.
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

    // Leaves out the id of a Param, so rows can be compared with literals; tests that care about
    // identity compare id separately.
    struct Row {
        std::string name;
        std::string value;
        Param::Kind kind;
        bool enabled;
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows(const std::vector<Param>& params)
    {
        std::vector<Row> out;
        for (const Param& param : params)
            out.push_back({ param.name, param.value, param.kind, param.enabled });
        return out;
    }

    TEST(URLText, MatchesQueryRowsToItemsByPosition)
    {
        // Only enabled query rows take part in the matching. Here a and c take x and y, while the
        // disabled b and the path row p hold their places.
        const std::vector<Param> params { Param("a", "old"), Param("b", "kept", Param::Kind::query, false),
            Param("p", "7", Param::Kind::path), Param("c", "old") };
        const auto merged = URLText::params("h/:p?x=1&y=a+b", params);
        EXPECT_EQ(rows(merged),
            (std::vector<Row> { { "x", "1", Param::Kind::query, true }, { "b", "kept", Param::Kind::query, false },
                { "p", "7", Param::Kind::path, true }, { "y", "a b", Param::Kind::query, true } }));
        EXPECT_EQ(merged[0].id, params[0].id);
        EXPECT_EQ(merged[3].id, params[3].id);

        // One item for two enabled rows: a becomes x and c is dropped, leaving three. With three
        // items, z finds no row and is appended as the fifth.
        EXPECT_EQ(URLText::params("h?x=1", params).size(), 3u);
        const auto grown = URLText::params("h?x=1&y=2&z=3", params);
        ASSERT_EQ(grown.size(), 5u);
        EXPECT_EQ((Row { grown[4].name, grown[4].value, grown[4].kind, grown[4].enabled }),
            (Row { "z", "3", Param::Kind::query, true }));
    }

    TEST(URLText, RebuildsTheQueryFromRows)
    {
        const std::vector<Param> params { Param("a", "1"), Param("b", ""), Param("c", "3", Param::Kind::query, false),
            Param("p", "x", Param::Kind::path), Param("", "nameless") };
        // The disabled c, the path row p and the nameless row are left out, and b is written
        // without "=" because its value is empty.
        EXPECT_EQ(URLText::replacingQuery("h/p?old=1#top", params), "h/p?a=1&b#top");
        EXPECT_EQ(URLText::replacingQuery("h/p?old=1#top", {}), "h/p#top");
        EXPECT_EQ(URLText::replacingQuery("h/p", { Param("q", "{{x y}}") }), "h/p?q={{x y}}");
    }

    // A row's "#", "&", a name's "=" and a lone "%" would change the URL's structure: written
    // into the URL they are escapes, and the row reads back from the URL exactly as typed.
    TEST(URLText, RowsRoundTripThroughTheURLWhateverTheyHold)
    {
        // "=" is escaped only in names, since the first "=" ends the name. A "+" is escaped except
        // inside {{ }}. A % is escaped only when no two hex digits follow: "50%" turns into 50%25,
        // while %2541 is written unchanged and must not read back as %41.
        const struct {
            Param row;
            std::string query;
        } cases[] = {
            { Param("tag", "x#yz&=a"), "tag=x%23yz%26=a" },
            { Param("q", "rock & roll=yes"), "q=rock %26 roll=yes" },
            { Param("a=b", "c"), "a%3Db=c" },
            { Param("a&b", "c d#e+f/\u00FC"), "a%26b=c d%23e%2Bf/\u00FC" },
            { Param("a+b", "{{a+b}}+"), "a%2Bb={{a+b}}%2B" },
            { Param("p", "50%"), "p=50%25" },
            { Param("p", "%zz and %41"), "p=%25zz and %41" },
            { Param("p", "%2541"), "p=%2541" },
            { Param("p", "{{token}}"), "p={{token}}" },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.row.name + " = " + entry.row.value);
            const std::string url = URLText::replacingQuery("h/p#top", { entry.row });
            EXPECT_EQ(url, "h/p?" + entry.query + "#top");
            const auto read = URLText::syncParams(url, "h/p#top", { entry.row });
            EXPECT_EQ(rows(read), (std::vector<Row> { { entry.row.name, entry.row.value, Param::Kind::query, true } }));
            EXPECT_EQ(URLText::queryItemsInURL(url).size(), 1u);
        }
        // Typed into the URL, the escapes show as their characters; other escapes stay as written.
        EXPECT_EQ(rows(URLText::params("h?a%3Db=%3D%23%20", {})),
            (std::vector<Row> { { "a=b", "%3D#%20", Param::Kind::query, true } }));
        // A "+" typed into the URL is the space a server reads it as.
        EXPECT_EQ(rows(URLText::params("h?a+b=1+1%2B1", {})),
            (std::vector<Row> { { "a b", "1 1+1", Param::Kind::query, true } }));
    }

    TEST(URLText, KeepsRowsInStepWithTheURL)
    {
        std::vector<Param> params { Param("id", "42", Param::Kind::path), Param("q", "1") };
        // Path rows match by name, so the new :uid starts empty and the 42 of :id is gone. Path
        // rows also end up after the query rows, although the input has them first.
        const auto renamed = URLText::syncParams("h/users/:uid?q=1", "h/users/:id?q=1", params);
        EXPECT_EQ(rows(renamed),
            (std::vector<Row> { { "q", "1", Param::Kind::query, true }, { "uid", "", Param::Kind::path, true } }));

        const auto kept = URLText::syncParams("h/users/:id/x?q=2", "h/users/:id?q=1", params);
        EXPECT_EQ(rows(kept),
            (std::vector<Row> { { "q", "2", Param::Kind::query, true }, { "id", "42", Param::Kind::path, true } }));
        EXPECT_EQ(kept[1].id, params[0].id);

        // The old URL decides: it had a query and the new one has none, so the q row goes. In the
        // next case neither has one, and q stays.
        const auto queryRemoved = URLText::syncParams("h/users/:id", "h/users/:id?q=1", params);
        EXPECT_EQ(rows(queryRemoved), (std::vector<Row> { { "id", "42", Param::Kind::path, true } }));

        const auto neverHadQuery = URLText::syncParams("h/users/:id/", "h/users/:id", params);
        EXPECT_EQ(rows(neverHadQuery),
            (std::vector<Row> { { "q", "1", Param::Kind::query, true }, { "id", "42", Param::Kind::path, true } }));
    }

}  // namespace
}  // namespace vellumbry
