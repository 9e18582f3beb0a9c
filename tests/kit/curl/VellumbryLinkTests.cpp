#include "curl/VellumbryLink.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// A fixed folder, so that "~" gives the same path on any machine.
const std::string home = "/home/me";

// Gives nullopt both for a refused link and for one that asks for a request, so a test built on it
// can't tell the two apart.
std::optional<std::string> openedPath(const std::string& url)
{
    const auto link = VellumbryLink::parse(url, home);
    if (!link || !link->open())
        return std::nullopt;
    return link->open()->path;
}

// The counterpart for request links. It returns a copy, since the parsed link ends with the
// function.
std::optional<RequestPrefill> prefill(const std::string& url)
{
    const auto link = VellumbryLink::parse(url, home);
    if (!link || !link->request())
        return std::nullopt;
    return *link->request();
}

TEST(VellumbryLink, LinkShapeIsCheckedBeforeTheAction)
{
    struct Case {
        std::string url;
        bool accepted;
    };
    // Scheme and action ignore case, and one closing slash is allowed. A port, a user or a
    // fragment refuses the link, even an empty "#". Escapes must be complete and decode to UTF-8,
    // so %zz, %2 and %FF fail. Control characters are refused raw or escaped, including U+0085
    // (%C2%85), while the line separator U+2028 (%E2%80%A8) isn't one and passes.
    const std::vector<Case> cases = {
        { "vellumbry://request?url=https://h", true },
        { "VELLUMBRY://REQUEST?url=https://h", true },
        { "vellumbry://request/?url=https://h", true },
        { "vellumbry:request?url=https://h", false },
        { "vellumbry://request/x?url=https://h", false },
        { "vellumbry://request:80?url=https://h", false },
        { "vellumbry://me@request?url=https://h", false },
        { "vellumbry://request?url=https://h#top", false },
        { "vellumbry://request?url=https://h#", false },
        { "vellumbry://other?url=https://h", false },
        { "other://request?url=https://h", false },
        { "vellumbry://request?url=https://h/%zz", false },
        { "vellumbry://request?url=https://h/%2", false },
        { "vellumbry://request?url=https://h/a b", true },
        { "vellumbry://request?url=https://h/a\x7F", false },
        { "vellumbry://request?url=https://h/%FF", false },
        { "vellumbry://request?url=https://h/%0A", false },
        { "vellumbry://request?url=https://h/%C2%85", false },
        { "vellumbry://request?url=https://h/%E2%80%A8", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VellumbryLink::parse(c.url, home).has_value(), c.accepted) << c.url;
}

TEST(VellumbryLink, OpenTakesOneStandardisedFolder)
{
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // The path is checked after it is tidied: "/a/.." becomes "/" and is refused like "/" itself,
    // and "/a/./b//c/../d/" becomes "/a/b/d". A file URL is decoded twice, once as a query value
    // and once as a URL, so %2520 turns into %20 and then a space. The slash counts towards the
    // length: 1 + 1023 makes 1024, the longest path accepted.
    const std::vector<Case> cases = {
        { "vellumbry://open?path=%2FUsers%2Fme%2FAPI", "/Users/me/API" },
        { "vellumbry://open?path=~/API", "/home/me/API" },
        { "vellumbry://open?path=~", "/home/me" },
        { "vellumbry://open?path=~other/API", std::nullopt },
        { "vellumbry://open?path=file:///Users/me/API", "/Users/me/API" },
        { "vellumbry://open?path=file://localhost/Users/me/My%2520API", "/Users/me/My API" },
        { "vellumbry://open?path=file://server/share", std::nullopt },
        { "vellumbry://open?path=/", std::nullopt },
        { "vellumbry://open?path=/a/..", std::nullopt },
        { "vellumbry://open?path=/a/./b//c/../d/", "/a/b/d" },
        { "vellumbry://open?path=%20/a%09", "/a" },
        { "vellumbry://open?path=relative/a", std::nullopt },
        { "vellumbry://open?path=/a%0Ab", std::nullopt },
        { "vellumbry://open?path=/a&path=/b", std::nullopt },
        { "vellumbry://open?path", std::nullopt },
        { "vellumbry://open?other=1", std::nullopt },
        { "vellumbry://open?path=/" + std::string(1023, 'a'), "/" + std::string(1023, 'a') },
        { "vellumbry://open?path=/" + std::string(1024, 'a'), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(openedPath(c.url), c.path) << c.url;
}

TEST(VellumbryLink, RequestPrefillRules)
{
    struct Case {
        std::string query;
        bool accepted;
    };
    // A link needs a URL, a header or a body: a name and method alone are refused. A repeated url
    // or name is refused too, but unknown parameters may repeat. Names are measured in characters,
    // not bytes: %C3%A9 is one character, so with 119 more it makes exactly 120 and passes. Tabs
    // are fine in a body but not in a header value.
    const std::vector<Case> cases = {
        { "url=https://h&method=M-SEARCH", true },
        { "url=https://h&method=GET2", false },
        { "url=https://h&method=A%20B", false },
        { "url=https://h&method=" + std::string(21, 'A'), false },
        { "url=https://h&method=" + std::string(20, 'A'), true },
        { "url=https://h&method=", false },
        { "url=ftp://h", false },
        { "url={{baseUrl}}/users", true },
        { "url=%7B%7BbaseUrl%7D%7D/users", true },
        { "url=HTTPS://H", true },
        { "url=https://h&url=https://i", false },
        { "header=Accept:%20application/json", true },
        { "header=X-Empty:", true },
        { "header=NoColon", false },
        { "header=:value", false },
        { "header=A%20B:v", false },
        { "header=A:%09v%09x", false },
        { "header", false },
        { "url=https://h&bodyType=multipart-form&body=x", false },
        { "url=https://h&bodyType=file", false },
        { "url=https://h&bodyType=XML&body=%3Ca/%3E", true },
        { "body=a%00b", false },
        { "body=line%0Aline%09tab", true },
        { "name=a/b&url=https://h", false },
        { "name=Only&method=POST", false },
        { "url=https://h&name=" + std::string(120, 'n'), true },
        { "url=https://h&name=" + std::string(121, 'n'), false },
        { "url=https://h&name=%C3%A9" + std::string(119, 'n'), true },
        { "url=https://h&name=x&name=y", false },
        { "url=https://h&other=1&other=2", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefill("vellumbry://request?" + c.query).has_value(), c.accepted) << c.query;

    std::string headers;
    for (int i = 0; i < 50; ++i)
        headers += "&header=X-" + std::to_string(i) + ":v";
    EXPECT_TRUE(prefill("vellumbry://request?url=https://h" + headers));
    // One header above 50 refuses the whole link; the extra one isn't quietly dropped.
    EXPECT_FALSE(prefill("vellumbry://request?url=https://h" + headers + "&header=X:v"));
}

TEST(VellumbryLink, PrefillValuesAndTheRequestMadeFromThem)
{
    // No bodyType is given, so the mode has to come from the body itself. The plus in "a+b" stays
    // a plus: values are percent-decoded, not read as form data, where it would mean a space.
    const auto full = prefill("vellumbry://request?method=post&url=%20https://h/users/7%20&header=Accept:%20a+b"
                              "&body=%7B%22a%22:1%7D&name=%20%20Make%20user%20");
    // An assertion, because the lines below dereference the value.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->method, "POST");
    EXPECT_EQ(full->url, "https://h/users/7");
    EXPECT_EQ(full->headers, (std::vector<RequestPrefill::Header> { { "Accept", "a+b" } }));
    EXPECT_EQ(full->bodyMode, Body::Mode::json);
    EXPECT_EQ(full->name, "Make user");
    const APIRequest request = full->request();
    EXPECT_EQ(request.name, "Make user");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers, (std::vector<KeyValue> { KeyValue("Accept", "a+b") }));
    EXPECT_EQ(request.body.mode, Body::Mode::json);
    EXPECT_EQ(request.body.raw, "{\"a\":1}");
    // A link can't set credentials here, so the request takes them from where it is placed, and
    // its settings stay at their defaults.
    EXPECT_EQ(request.auth.mode, Auth::Mode::inherit);
    EXPECT_EQ(request.settings, RequestSettings());

    EXPECT_EQ(prefill("vellumbry://request?url=https://h&body=%5B1%5D")->bodyMode, Body::Mode::json);
    // 42 is valid JSON as well, but it counts as text; the object and the array above are taken as
    // JSON.
    EXPECT_EQ(prefill("vellumbry://request?url=https://h&body=42")->bodyMode, Body::Mode::text);
    EXPECT_EQ(prefill("vellumbry://request?url=https://h&body=hello")->bodyMode, Body::Mode::text);
    // "method" without an equals sign is as good as absent and gives GET, while "method=" with an
    // empty value is refused in the table above.
    EXPECT_EQ(prefill("vellumbry://request?url=https://h&method")->method, "GET");
    const auto none = prefill("vellumbry://request?url=https://h&bodyType=none&body=x");
    // bodyType=none wins over the body in the link: the text "x" is dropped, and the request
    // equals one that never had a body.
    EXPECT_EQ(none->request().body, Body());

    const auto headerOnly = prefill("vellumbry://request?header=X-A:1&name=%20%20");
    ASSERT_TRUE(headerOnly);
    // A name of blanks is trimmed to nothing, so one is made from the method and path. With no URL
    // the path is "/".
    EXPECT_EQ(headerOnly->request().name, "GET /");
    EXPECT_EQ(headerOnly->request().url, "");

    // Parsing doesn't keep the spelling, so links that differ in case or in the closing slash
    // compare equal.
    EXPECT_EQ(VellumbryLink::parse("vellumbry://request?url=https://h", home),
        VellumbryLink::parse("VELLUMBRY://request/?url=https://h", home));
}

}  // namespace
}  // namespace vellumbry
