/*
 * Pins the exact text of the curl command written for a prepared request. The requests come from
 * testing::prepared and go to Curl::command together with a map from masked secrets to the
 * references that replace them. The expected texts keep one order: method, redirects, globbing,
 * URL, credentials, headers, body. Because whole strings are compared, a change in order, spacing
 * or quoting fails here. One test feeds the command to Curl::parse and checks that the request
 * survives the trip.
 */
#include "curl/CurlWriter.h"

#include "base/Base64.h"
#include "curl/CurlReader.h"

#include "PreparedRequests.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using testing::prepared;

// These two pairs are left out of the command when a request carries them just as written here.
const std::vector<Header> defaults { { "User-Agent", "Vellumbry/1.0" }, { "Accept", "*/*" } };

TEST(CurlWriter, PlainGetNamesItsURLAndItsRedirects)
{
    EXPECT_EQ(Curl::command(prepared("GET", "https://h/a", defaults), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'https://h/a'");
}

TEST(CurlWriter, PostWithJSONBody)
{
    std::vector<Header> headers = defaults;
    headers.push_back({ "Content-Type", "application/json" });
    // This has the default's value under a lower-case name, and it is written out all the same.
    headers.push_back({ "user-agent", "Vellumbry/1.0" });
    // No --request POST is needed, because a data option already makes curl send a POST.
    // --data-raw also takes a leading @ as text, where --data would read a file.
    EXPECT_EQ(Curl::command(prepared("POST", "https://h/a", headers, "{\"a\":1}"), {}),
        "curl \\\n"
        "  --location --max-redirs 5 \\\n"
        "  --url 'https://h/a' \\\n"
        "  --header 'Content-Type: application/json' \\\n"
        "  --header 'user-agent: Vellumbry/1.0' \\\n"
        "  --data-raw '{\"a\":1}'");
}

// curl with --request HEAD waits for a body that never comes; --head refuses data, and the HTTP
// client sends a HEAD's body nowhere either.
TEST(CurlWriter, HeadIsWrittenAsHeadWithoutABody)
{
    EXPECT_EQ(
        Curl::command(prepared("HEAD", "u"), {}), "curl \\\n  --head \\\n  --location --max-redirs 5 \\\n  --url 'u'");
    // The body is dropped but its Content-Type header stays.
    EXPECT_EQ(Curl::command(prepared("HEAD", "u", { { "Content-Type", "text/plain" } }, "x"), {}),
        "curl \\\n  --head \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Content-Type: text/plain'");
}

// Without a Content-Type of its own, curl would send the body as a form.
TEST(CurlWriter, ABodyWithoutContentTypeGoesWithoutOne)
{
    // To curl, a name with a colon and nothing after it means that the header is not sent.
    EXPECT_EQ(Curl::command(prepared("POST", "u", {}, "a b"), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Content-Type:' \\\n  --data-raw 'a b'");
    // A semicolon in place of the colon makes curl send the header with an empty value, which is
    // what this request holds.
    EXPECT_EQ(Curl::command(prepared("POST", "u", { { "content-type", "" } }, "a b"), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'content-type;' \\\n  --data-raw 'a b'");
}

TEST(CurlWriter, QuotingMethodsAndGlobbing)
{
    // A single quote cannot be escaped between single quotes, so the string is closed, \' is added
    // and the string is opened again.
    EXPECT_EQ(Curl::shellQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(Curl::shellQuoted("$x `y` \\ \n"), "'$x `y` \\ \n'");
    // Methods are case-sensitive: get is not GET, so it has to be spelled out.
    EXPECT_EQ(Curl::command(prepared("get", "u"), {}),
        "curl \\\n  --request get \\\n  --location --max-redirs 5 \\\n  --url 'u'");
    // A body that is present but empty still counts: GET is named, though no data option follows.
    EXPECT_EQ(Curl::command(prepared("GET", "u", {}, ""), {}),
        "curl \\\n  --request GET \\\n  --location --max-redirs 5 \\\n  --url 'u'");
    EXPECT_EQ(Curl::command(prepared("M;rm -rf x", "u"), {}),
        "curl \\\n  --request 'M;rm -rf x' \\\n  --location --max-redirs 5 \\\n  --url 'u'");
    // curl would expand brackets and braces in a URL as ranges and lists; --globoff sends them as
    // they stand.
    EXPECT_EQ(Curl::command(prepared("GET", "http://h/?a[]=1&b={x}"), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --globoff \\\n  --url 'http://h/?a[]=1&b={x}'");
    EXPECT_EQ(Curl::command(prepared("GET", "u", { { "X-Empty", "" } }), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'X-Empty;'");
}

TEST(CurlWriter, BasicHeaderBecomesUserOnlyWhenItHoldsAMaskedSecret)
{
    // The key is the placeholder found in the request, the value is the text the user sees in its
    // place.
    const Snippet::SecretMap secrets { { "VBSECRET1X", "{{password}}" } };
    const auto withHeader = [](std::string value) { return prepared("GET", "u", { { "Authorization", value } }); };
    // Base64 hides the placeholder from a plain text search, so the value must be decoded before
    // the reference can be put back. The result goes to --user, and curl does the encoding.
    const std::string masked = "Basic " + base64Encode("alice:VBSECRET1X");
    EXPECT_EQ(Curl::command(withHeader(masked), secrets),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --user 'alice:{{password}}'");
    EXPECT_EQ(Curl::command(withHeader(masked), {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Authorization: " + masked + "'");
    // Each value misses one condition and stays a header: no masked secret, no colon, not Base64,
    // a lower-case scheme name, and a byte that is not valid UTF-8.
    for (const std::string& kept : { "Basic " + base64Encode("alice:plain"), "Basic " + base64Encode("nocolonVBSECRET1X"),
             std::string("Basic !!!!"), "basic " + base64Encode("a:VBSECRET1X"), "Basic " + base64Encode("a:\xFF" "VBSECRET1X") }) {
        EXPECT_EQ(Curl::command(withHeader(kept), secrets),
            "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Authorization: "
                + Snippet::restoreSecrets(kept, secrets) + "'")
            << kept;
    }
}

TEST(CurlWriter, SecretsComeBackAsReferencesLongestFirst)
{
    Snippet::SecretMap secrets;
    // Twelve entries give numbers of one and two digits. The closing X keeps VBSECRET1X from
    // matching inside VBSECRET12X.
    for (int i = 1; i <= 12; ++i)
        secrets["VBSECRET" + std::to_string(i) + "X"] = "{{s" + std::to_string(i) + "}}";
    const std::string text = Curl::command(
        prepared("GET", "u", { { "Authorization", "Bearer VBSECRET1X" }, { "X", "VBSECRET12X" } }), secrets);
    EXPECT_EQ(text,
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Authorization: Bearer {{s1}}' \\\n  "
        "--header 'X: {{s12}}'");

    // A secret's name is outside input: it must not end the quoted argument it lands in.
    const Snippet::SecretMap hostile { { "VBSECRET1X", "{{a';touch pwned;'}}" } };
    // References are put back before quoting, so the quotes in the name are escaped like others.
    // The braces they bring into the URL also call for --globoff, although the masked URL has
    // none.
    const std::string quoted = Curl::command(prepared("VBSECRET1X", "u?k=VBSECRET1X"), hostile);
    EXPECT_EQ(quoted,
        "curl \\\n  --request '{{a'\\'';touch pwned;'\\''}}' \\\n  --location --max-redirs 5 \\\n  --globoff \\\n  "
        "--url 'u?k={{a'\\'';touch pwned;'\\''}}'");
}

TEST(CurlWriter, MultipartBodyBecomesFormParts)
{
    // A raw body, known by its bytes only: unquoted parameters count, and a part's type is kept.
    const std::string body
        = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
          "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.png\"\r\n"
          "Content-Type: image/png\r\n\r\n\x89PNG\r\n"
          "--XyZ\r\nContent-Disposition: form-data; name=\"at\"\r\n\r\n@/etc/passwd\r\n"
          "--XyZ\r\nContent-Disposition: form-data; name=\"odd\"; filename=\"a;b\\\"\r\n\r\nx\r\n"
          "--XyZ\r\ncontent-disposition: form-data; filename=a.txt; name=bare\r\n\r\nx\r\n"
          "--XyZ\r\nContent-Disposition: form-data; name=\"meta\"\r\nContent-Type: application/json\r\n\r\n"
          "{\"a\":\"@b;c\"}\r\n"
          "--XyZ--\r\n";
    const auto request = prepared("POST", "u", { { "Content-Type", "multipart/form-data; boundary=XyZ" } }, body);
    EXPECT_EQ(Curl::command(request, {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n"
        "  --form-string 'a=1' \\\n"
        "  --form 'photo=@photo.png;type=image/png' \\\n"
        "  --form-string 'at=@/etc/passwd' \\\n"
        "  --form 'odd=@\"a;b\\\\\"' \\\n"
        "  --form 'bare=@a.txt' \\\n"
        "  --form 'meta=\"{\\\"a\\\":\\\"@b;c\\\"}\";type=application/json'")
        << Curl::command(request, {});

    // A body the builder made from fields: each file part reads the file the request read.
    auto built = prepared("POST", "u", { { "Content-Type", "multipart/form-data; boundary=XyZ" } }, "bytes");
    built.multipartParts = { { "f", "", "test/file.txt", "file.txt", "text/plain" },
        { "g", "", "dir/a b.png", "upload.png", "image/png" },
        { "t", "x", std::nullopt, std::nullopt, "text/plain; charset=utf-8" }, { "dash", "", "-", "-", std::nullopt } };
    // filename= appears just where the name differs from the last part of the path: file.txt needs
    // none, upload.png does. A type with parameters goes through headers=, as its semicolon would
    // end type=. A file called - is written ./- because curl reads a bare - as standard input.
    EXPECT_EQ(Curl::command(built, {}),
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n"
        "  --form 'f=@test/file.txt;type=text/plain' \\\n"
        "  --form 'g=@\"dir/a b.png\";filename=upload.png;type=image/png' \\\n"
        "  --form 't=\"x\";headers=\"Content-Type: text/plain; charset=utf-8\"' \\\n"
        "  --form 'dash=@./-'");

    // No part can be read from this body, so body and Content-Type are both left out, and POST
    // must be named since no data option implies it. The media type is matched without regard to
    // case.
    const auto nothing = prepared("POST", "u", { { "content-type", "Multipart/Form-Data; boundary=q" } }, "junk");
    EXPECT_EQ(Curl::command(nothing, {}), "curl \\\n  --request POST \\\n  --location --max-redirs 5 \\\n  --url 'u'");
}

TEST(CurlWriter, BinaryBodiesAndDigest)
{
    // The length is given because the literal would otherwise end at its NUL. A command argument
    // cannot hold a NUL either, so the body is taken from a file.
    auto request = prepared("PUT", "u", {}, std::string("a\0b", 3));
    request.digest = DigestCredentials { "al'ice", "pw" };
    EXPECT_EQ(Curl::command(request, {}),
        "curl \\\n  --request PUT \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --digest --user "
        "'al'\\''ice:pw' \\\n"
        "  --header 'Content-Type:' \\\n  --data-binary @body.bin");
    // FF FE has no NUL but is not valid UTF-8, which is enough to move the body to the file.
    EXPECT_EQ(Curl::command(prepared("PUT", "u", { { "Content-Type", "image/png" } }, "\xFF\xFE"), {}),
        "curl \\\n  --request PUT \\\n  --location --max-redirs 5 \\\n  --url 'u' \\\n  --header 'Content-Type: "
        "image/png' \\\n"
        "  --data-binary @body.bin");
}

TEST(CurlWriter, WrittenCommandsReadBackAsTheSameRequest)
{
    // The values hold what quoting could damage: both kinds of quotes, a line break, a dollar sign
    // and an empty header, which travels as 'X-Empty;'.
    const auto request = prepared("PATCH", "https://h/items/7?x=1",
        { { "Content-Type", "text/plain" }, { "X-Quote", "it's \"q\"" }, { "X-Empty", "" } }, "line1\nit's $HOME");
    const APIRequest back = Curl::parse(Curl::command(request, {}));
    EXPECT_EQ(back.method, "PATCH");
    EXPECT_EQ(back.url, "https://h/items/7?x=1");
    EXPECT_EQ(back.headers,
        (std::vector<KeyValue> { KeyValue("Content-Type", "text/plain"), KeyValue("X-Quote", "it's \"q\""), KeyValue("X-Empty", "") }));
    EXPECT_EQ(back.body.mode, Body::Mode::text);
    EXPECT_EQ(back.body.raw, "line1\nit's $HOME");
}

}  // namespace
}  // namespace vellumbry

namespace vellumbry {
namespace {

// curl follows redirects only with --location, 50 of them unless told otherwise; the request
// follows none when its limit is 0.
TEST(CurlWriter, RedirectsAreFollowedExactlyAsTheRequestFollowsThem)
{
    struct Case {
        bool follow;
        int limit;
        std::string expected;
    };
    // A limit of 0 drops --location instead of writing --max-redirs 0, with which curl would fail
    // on a redirect rather than return it. At 50 the limit is curl's own and is not written.
    const Case cases[] = {
        { true, 5, "curl \\\n  --location --max-redirs 5 \\\n  --url 'u'" },
        { true, 50, "curl \\\n  --location \\\n  --url 'u'" },
        { true, 0, "curl \\\n  --url 'u'" },
        { false, 5, "curl \\\n  --url 'u'" },
    };
    for (const Case& entry : cases) {
        auto request = testing::prepared("GET", "u");
        request.followRedirects = entry.follow;
        request.maxRedirects = entry.limit;
        EXPECT_EQ(Curl::command(request, {}), entry.expected) << entry.follow << " " << entry.limit;
    }
}

} // namespace
} // namespace vellumbry
