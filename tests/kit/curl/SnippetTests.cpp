/*
 * Checks how a request becomes a code snippet in Swift, Python, JavaScript and HTTPie. Secrets in
 * a SendContext are first swapped for placeholders, with a map from placeholder to shown name.
 * Snippet::parts then reads a prepared request into method, URL, headers, credentials and body,
 * and a renderer turns those parts into text. Names have to go back in place of the placeholders
 * before a value is quoted, or they could break out of a literal. Expected snippets are compared
 * as exact text, in full or by a telling fragment, so a changed space or line break fails a test.
 */
#include "curl/Snippet.h"
#include "curl/SnippetRenderers.h"
#include "curl/CurlWriter.h"

#include "base/Base64.h"

#include "PreparedRequests.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using testing::prepared;

// Vectors compare element by element, so a reordered language fails here as surely as a renamed
// one.
TEST(Snippet, LanguagesInMenuOrder)
{
    std::vector<std::string> titles;
    for (const SnippetLanguage language : SnippetLanguages::all)
        titles.emplace_back(title(language));
    EXPECT_EQ(titles,
        (std::vector<std::string> { "Swift (URLSession)", "Python (requests)", "JavaScript (fetch)", "HTTPie" }));
    // The lookup goes by the lower-case identifier, not the title, and case counts: "Python" finds
    // nothing.
    EXPECT_EQ(snippetLanguage("python"), SnippetLanguage::python);
    EXPECT_EQ(snippetLanguage("Python"), std::nullopt);
}

TEST(Snippet, MaskingNumbersCollectionSecretsThenEnvironmentSecrets)
{
    SendContext context;
    // Given out of order on purpose: the expected numbers go to A before b, so numbering follows
    // the sorted names and not the order of insertion.
    context.secrets = { { "b", "sb" }, { "A", "sa" } };
    context.environment = { { "token", "t" }, { "plain", "p" } };
    context.defaultTimeout = 12;
    // The context is changed in place while the map is returned, so both need checking. One
    // counter runs through context.secrets first (A is 1, b is 2) and then through the listed
    // environment names (token is 3). "missing" and "zz" have no environment entry and use up no
    // number, and "plain" keeps its value because it isn't listed.
    const auto map = Snippet::maskSecrets(context, { "token", "missing", "zz" });
    EXPECT_EQ(map, (Snippet::SecretMap { { "VBSECRET1X", "{{A}}" }, { "VBSECRET2X", "{{b}}" }, { "VBSECRET3X", "{{token}}" } }));
    EXPECT_EQ(context.secrets, (SendContext::Values { { "A", "VBSECRET1X" }, { "b", "VBSECRET2X" } }));
    EXPECT_EQ(context.environment, (SendContext::Values { { "plain", "p" }, { "token", "VBSECRET3X" } }));
    EXPECT_EQ(context.defaultTimeout, 12);

    // An empty value hides nothing: it stays empty, so that the copy leaves out what the request
    // leaves out for it.
    SendContext empty;
    empty.secrets = { { "token", "" } };
    empty.environment = { { "key", "" } };
    // An empty map means that no number was given out either, for the secret or for the listed
    // environment name.
    EXPECT_TRUE(Snippet::maskSecrets(empty, { "key" }).empty());
    EXPECT_EQ(empty.secrets.at("token"), "");
    EXPECT_EQ(empty.environment.at("key"), "");
}

TEST(Snippet, PartsTakeBasicCredentialsAndReadTheBody)
{
    // The password holds a colon too. The split is at the first one, so "u:p:q" gives the user "u"
    // and the password "p:q".
    const std::string basic = "Basic " + base64Encode("u:p:q");
    auto parts = Snippet::parts(prepared("GET", "u",
        { { "User-Agent", "Vellumbry/1.0" }, { "Authorization", basic }, { "Accept", "*/*" }, { "X", "1" } }));
    EXPECT_EQ(parts.basic, (Curl::UserPassword { "u", "p:q" }));
    // Authorization has moved into parts.basic, and the User-Agent and Accept given above are left
    // out, so X alone remains. Keeping Authorization here as well would send the credentials
    // twice.
    EXPECT_EQ(parts.headers, (std::vector<Header> { { "X", "1" } }));
    EXPECT_EQ(parts.body, Snippet::Body::none());

    // Without a colon there is no user and password to split, so the header must stay among the
    // headers as it was or the snippet would lose it.
    const std::string noColon = "Basic " + base64Encode("nocolon");
    parts = Snippet::parts(prepared("GET", "u", { { "Authorization", noColon } }));
    EXPECT_FALSE(parts.basic);
    EXPECT_EQ(parts.headers.size(), 1u);

    // With two Authorization headers, taking out the Basic one would change what is sent. Neither
    // is read as credentials and both stay.
    parts = Snippet::parts(prepared("GET", "u", { { "Authorization", "Bearer t" }, { "Authorization", basic } }));
    EXPECT_FALSE(parts.basic);
    EXPECT_EQ(parts.headers.size(), 2u);

    // An empty body counts as no body, even for a POST.
    EXPECT_EQ(Snippet::parts(prepared("POST", "u", {}, "")).body, Snippet::Body::none());
    // The length of 3 is needed: built from the bare literal, the string would end before the NUL
    // and hold just "ab". That NUL is what makes the body binary.
    EXPECT_EQ(Snippet::parts(prepared("POST", "u", {}, std::string("ab\0", 3))).body, Snippet::Body::binary());
    // Here the NUL comes after 5000 other bytes and the body still counts as text, so the test for
    // binary content doesn't reach that far into a long body. The NUL is kept in the text.
    EXPECT_EQ(Snippet::parts(prepared("POST", "u", {}, std::string(5000, 'a') + std::string(1, '\0'))).body,
        Snippet::Body::plain(std::string(5000, 'a') + std::string(1, '\0')));

    // The names z, f, a are out of alphabetical order, to show that fields keep the order of the
    // body. The file part holds a byte that isn't valid UTF-8, and that doesn't turn the whole
    // body binary.
    const std::string form = "--b\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\n2\r\n"
                             "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n\xFF\r\n"
                             "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--\r\n";
    // The boundary comes from the first Content-Type. Both spellings of the header are then
    // dropped, since a client that builds the form itself writes its own boundary, and a copied
    // header would name one that isn't in the body.
    parts = Snippet::parts(prepared("POST", "u",
        { { "Content-Type", "multipart/form-data; boundary=b" }, { "content-type", "x" }, { "X", "1" } }, form));
    // A file part gives its file name and an empty value: its bytes don't go into the snippet.
    EXPECT_EQ(parts.body,
        Snippet::Body::multipart({ { "z", "2", std::nullopt }, { "f", "", "x.bin" }, { "a", "1", std::nullopt } }));
    EXPECT_EQ(parts.headers, (std::vector<Header> { { "X", "1" } }));
}

TEST(Snippet, MultipartFieldsFromTheBuildersPartsOrFromTheBytes)
{
    // Known by its bytes only: parameters quoted or not, in any order, and each part's type.
    const std::string raw
        = "--b\r\nContent-Disposition: form-data; filename=a.txt; name=up\r\n"
          "Content-Type: text/plain\r\n\r\nhi\r\n"
          "--b\r\nContent-Disposition: form-data; name=\"x;y\"\r\ncontent-type: application/json\r\n\r\n{}\r\n"
          "--b\r\nContent-Disposition: form-data; name=\"s\"; filename=\"\"\r\n\r\n\r\n"
          "--b\r\nX-Other: name=\"no\"\r\n\r\nskipped\r\n--b--\r\n";
    // A field is name, value, file name, path, type. The semicolon in "x;y" is inside quotes and
    // doesn't end the parameter. An empty filename still marks a file part, so "s" gets an empty
    // file name and not nullopt. The last part has no Content-Disposition and is skipped, although
    // another header of it holds a name. Paths stay nullopt because the bytes can't tell them.
    EXPECT_EQ(Snippet::fields(raw, "b"),
        (std::vector<Snippet::Field> { { "up", "", "a.txt", std::nullopt, "text/plain" },
            { "x;y", "{}", std::nullopt, std::nullopt, "application/json" },
            { "s", "", "", std::nullopt, std::nullopt } }));

    // Made from the request's fields: the builder's parts, which name each file's path.
    auto request = prepared("POST", "u", { { "Content-Type", "multipart/form-data; boundary=b" } }, raw);
    // The builder's parts put the path before the file name, while Snippet::Field puts the file
    // name first. Mind the swap when comparing these with the expected fields below. The body is
    // still the raw form from above, so a result with "f" and "t" proves that these parts win over
    // the bytes.
    request.multipartParts = { { "f", "", "test/file.txt", "file.txt", "text/plain" },
        { "t", "1", std::nullopt, std::nullopt, std::nullopt } };
    EXPECT_EQ(Snippet::parts(request).body,
        Snippet::Body::multipart(
            { { "f", "", "file.txt", "test/file.txt", "text/plain" }, { "t", "1", std::nullopt } }));
}

TEST(Snippet, RestoringLeavesNoPlaceholder)
{
    // The closing X keeps the numbers apart: VBSECRET1X isn't found inside VBSECRET12X, whereas a
    // bare VBSECRET1 would match there and leave "2X" behind.
    const Snippet::SecretMap secrets { { "VBSECRET1X", "{{one}}" }, { "VBSECRET12X", "{{twelve}}" } };
    EXPECT_EQ(Snippet::restoreSecrets("a VBSECRET12X b VBSECRET1X", secrets), "a {{twelve}} b {{one}}");
    EXPECT_EQ(Snippet::restoreSecrets("typed secret", secrets), "typed secret");
}

// Sets the method and URL and leaves the rest at its defaults. The expected snippets show what
// those are: a timeout of 60 seconds and redirects followed, at most 5. Changing a default in
// Snippet::Parts therefore changes many expected texts below.
Snippet::Parts simpleGet()
{
    Snippet::Parts parts;
    parts.method = "GET";
    parts.url = "https://h/a";
    return parts;
}

TEST(SnippetRenderers, PlainGetInEveryLanguage)
{
    const auto parts = simpleGet();
    // No timeoutInterval is written, because 60 seconds is what URLRequest uses by itself. The
    // redirect limit can only be told in a comment, as it takes a session delegate to count them.
    EXPECT_EQ(Snippet::swiftCode(parts),
        "import Foundation\n\nvar request = URLRequest(url: URL(string: \"https://h/a\")!)\n"
        "// Vellumbry follows at most 5 redirects for this request: count them in "
        "urlSession(_:task:willPerformHTTPRedirection:newRequest:) to do the same.\n\n"
        "let (data, response) = try await URLSession.shared.data(for: request)\n"
        "print((response as? HTTPURLResponse)?.statusCode ?? 0)\n"
        "print(String(decoding: data, as: UTF8.self))");
    // requests takes a redirect limit from a session and not from a single call, which is why this
    // plain GET needs one. The timeout is written even at its default, since requests waits
    // without end when none is given.
    EXPECT_EQ(Snippet::pythonCode(parts),
        "import requests\n\nurl = \"https://h/a\"\n\nsession = requests.Session()\nsession.max_redirects = 5\n"
        "response = session.get(url, timeout=60)\n"
        "print(response.status_code)\nprint(response.text)");
    EXPECT_EQ(Snippet::javaScriptCode(parts),
        "// fetch follows up to 20 redirects; Vellumbry stops after 5 for this request.\n\n"
        "const response = await fetch(\"https://h/a\");\nconsole.log(response.status);\n"
        "console.log(await response.text());");
    // HTTPie's number is one above the request's limit: 5 redirects become --max-redirects 6. The
    // redirect options are needed at all because HTTPie doesn't follow redirects unless told to.
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --follow \\\n  --max-redirects 6 \\\n  GET \\\n  'https://h/a'");
}

TEST(SnippetRenderers, RepeatedHeadersOddMethodsTimeoutsAndRedirects)
{
    auto parts = simpleGet();
    parts.method = "M-SEARCH";
    // The two names differ in case alone, so they are one header sent twice. Each language needs
    // its own way to keep both values.
    parts.headers = { { "X-A", "1" }, { "x-a", "2" } };
    parts.timeout = 2.5;
    parts.followRedirects = false;
    // The first value is set and the second added: a second setValue would replace "1" with "2".
    EXPECT_EQ(Snippet::swiftCode(parts),
        "import Foundation\n\nvar request = URLRequest(url: URL(string: \"https://h/a\")!)\n"
        "request.httpMethod = \"M-SEARCH\"\nrequest.timeoutInterval = 2.5\n"
        "request.setValue(\"1\", forHTTPHeaderField: \"X-A\")\nrequest.addValue(\"2\", forHTTPHeaderField: \"x-a\")\n"
        "// Vellumbry doesn't follow redirects for this request: return nil from "
        "urlSession(_:task:willPerformHTTPRedirection:newRequest:) to do the same.\n\n"
        "let (data, response) = try await URLSession.shared.data(for: request)\n"
        "print((response as? HTTPURLResponse)?.statusCode ?? 0)\n"
        "print(String(decoding: data, as: UTF8.self))");
    // A dictionary can't repeat a header, so the values are joined as "1, 2" under the first
    // spelling. requests has no helper for M-SEARCH, hence requests.request with the method as
    // text. No session is needed, as there is no redirect limit to set.
    EXPECT_EQ(Snippet::pythonCode(parts),
        "import requests\n\nurl = \"https://h/a\"\nheaders = {\n    \"X-A\": \"1, 2\",\n}\n\n"
        "response = requests.request(\"M-SEARCH\", url, headers=headers, allow_redirects=False, timeout=2.5)\n"
        "print(response.status_code)\nprint(response.text)");
    // A list of pairs given to Headers keeps both entries, which an object literal wouldn't merge
    // so plainly. With redirects off, the note about fetch's own limit has no use and is gone.
    EXPECT_EQ(Snippet::javaScriptCode(parts),
        "const response = await fetch(\"https://h/a\", {\n  method: \"M-SEARCH\",\n"
        "  headers: new Headers([\n    [\"X-A\", \"1\"],\n    [\"x-a\", \"2\"],\n  ]),\n"
        "  redirect: \"manual\",\n});\nconsole.log(response.status);\nconsole.log(await response.text());");
    // Leaving out --follow is enough to stop redirects, and HTTPie accepts the same header item
    // twice.
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --timeout 2.5 \\\n  M-SEARCH \\\n  'https://h/a' \\\n  'X-A:1' \\\n  'x-a:2'");
}

// Each language follows as many redirects as the request; a peer's own limit goes unwritten.
TEST(SnippetRenderers, EachLanguageFollowsTheRequestsRedirectLimit)
{
    struct Case {
        int limit;
        bool session; // Python sets the limit on a session
        bool fetchNote;
        std::string httpie; // empty: HTTPie's own count serves
    };
    // Each row sits on or beside a peer's own limit. 30 is the default of requests, so no session
    // is written. 29 becomes 30 in HTTPie's count, which is its default, so the option is left
    // out. 20 is fetch's fixed limit, so there is no difference to note. 5 matches none of them
    // and is written in all three.
    const Case cases[] = {
        { 5, true, true, "--max-redirects 6" },
        { 30, false, true, "--max-redirects 31" },
        { 29, true, true, "" },
        { 20, true, false, "--max-redirects 21" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.limit);
        auto parts = simpleGet();
        parts.maxRedirects = entry.limit;
        const std::string limit = std::to_string(entry.limit);
        // The line break after the number makes the match cover the whole number, so a limit of 2
        // couldn't pass for 20.
        EXPECT_EQ(Snippet::pythonCode(parts).find("session.max_redirects = " + limit + "\n") != std::string::npos,
            entry.session);
        EXPECT_EQ(Snippet::javaScriptCode(parts).find("Vellumbry stops after " + limit + " ") != std::string::npos,
            entry.fetchNote);
        // Swift has the note for every limit in the table, URLSession having no setting for it.
        EXPECT_NE(Snippet::swiftCode(parts).find("follows at most " + limit + " redirects"), std::string::npos);
        const std::string httpie = Snippet::httpieCode(parts);
        EXPECT_EQ(httpie.find("--max-redirects") != std::string::npos, !entry.httpie.empty()) << httpie;
        if (!entry.httpie.empty()) {
            // The text after the number is part of the search, so "6" can't match the start of a
            // longer number.
            EXPECT_NE(httpie.find(entry.httpie + " \\\n"), std::string::npos) << httpie;
        }
    }
}

TEST(SnippetRenderers, BodiesCredentialsAndMultipart)
{
    auto parts = simpleGet();
    parts.method = "POST";
    parts.basic = Curl::UserPassword { "al", "pw" };
    parts.body = Snippet::Body::plain("{\n  \"a\": 1\n}");
    // Swift drops the line break after the opening quotes and the one before the closing quotes,
    // so the two added here aren't part of the body. The # lets quotes and backslashes stand
    // unescaped.
    EXPECT_NE(Snippet::swiftCode(parts).find("request.httpBody = Data(#\"\"\"\n{\n  \"a\": 1\n}\n\"\"\"#.utf8)"),
        std::string::npos);
    EXPECT_NE(Snippet::swiftCode(parts).find("request.setValue(\"Basic \" + Data(\"al:pw\".utf8)"
                                             ".base64EncodedString(), forHTTPHeaderField: \"Authorization\")"),
        std::string::npos);
    // Python keeps a line break that follows the opening quotes, so the text must start and end
    // right at them.
    EXPECT_NE(Snippet::pythonCode(parts).find("data = \"\"\"{\n  \"a\": 1\n}\"\"\"\n"), std::string::npos);
    EXPECT_NE(Snippet::pythonCode(parts).find(
                  "session.post(url, data=data.encode(\"utf-8\"), auth=(\"al\", \"pw\"), timeout=60)"),
        std::string::npos);
    // A string body would make fetch add a text/plain Content-Type. The request has no such
    // header, so the body goes as bytes, which carry no type.
    EXPECT_NE(Snippet::javaScriptCode(parts).find("  body: new TextEncoder().encode(`{\n  \"a\": 1\n}`),\n"),
        std::string::npos);
    EXPECT_NE(Snippet::javaScriptCode(parts).find(
                  "  headers: {\n    \"Authorization\": \"Basic \" + btoa(\"al:pw\"),\n  },"),
        std::string::npos);
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --follow \\\n  --max-redirects 6 \\\n  --auth 'al:pw' \\\n  --raw '{\n  \"a\": "
        "1\n}' \\\n  POST "
        "\\\n  'https://h/a' \\\n"
        "  'Content-Type:' \\\n  'Accept:*/*'");

    parts.headers = { { "Content-Type", "text/x" } };
    // A carriage return can't stand as it is in a multi-line literal, because Python and
    // JavaScript read a CRLF in source as a single line feed. The three languages fall back to one
    // line with escapes.
    parts.body = Snippet::Body::plain("a\tb\r\nc");
    EXPECT_NE(Snippet::swiftCode(parts).find("Data(\"a\\tb\\r\\nc\".utf8)"), std::string::npos);
    EXPECT_NE(Snippet::pythonCode(parts).find("data = \"a\\tb\\r\\nc\""), std::string::npos);
    // Now that the request names its Content-Type, fetch adds none, and the body can be a plain
    // string without TextEncoder.
    EXPECT_NE(Snippet::javaScriptCode(parts).find("body: \"a\\tb\\r\\nc\""), std::string::npos);

    parts.basic.reset();
    parts.body = Snippet::Body::multipart({ { "k:=", "@v;", std::nullopt } });
    parts.headers = { { "X-A", "=b" } };
    // HTTPie finds the separator inside the item, so characters that could be one are escaped.
    // "X-A:=b" unescaped would be a JSON field, not a header. The name "k:=" becomes k\:\=, then
    // comes the real =, then the value "@v;" as \@v\;.
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --follow \\\n  --max-redirects 6 \\\n  --multipart \\\n  POST \\\n  'https://h/a' "
        "\\\n"
        "  'X-A:\\=b' \\\n  'k\\:\\==\\@v\\;'");
    parts.headers.clear();
    parts.body = Snippet::Body::multipart({ { "q\"n", "v", std::nullopt }, { "f", "", "a*/b.png" } });
    const std::string swift = Snippet::swiftCode(parts);
    // Inside a form-data header the quote is written %22, as browsers do. A bare one would end the
    // name early.
    EXPECT_NE(swift.find("\"Content-Disposition: form-data; name=\\\"q%22n\\\"\\r\\n\\r\\nv\\r\\n\""), std::string::npos);
    EXPECT_NE(swift.find("body.append(try Data(contentsOf: URL(fileURLWithPath: \"a*/b.png\")))"), std::string::npos);
    // A tuple that starts with None makes requests send a text field without a file name. The list
    // keeps the order of the fields, and here the quote needs just Python's own escape.
    EXPECT_NE(Snippet::pythonCode(parts).find("files = [\n    (\"q\\\"n\", (None, \"v\")),\n"
                                              "    (\"f\", (\"a*/b.png\", open(\"a*/b.png\", \"rb\"))),\n]"),
        std::string::npos);
    EXPECT_NE(Snippet::javaScriptCode(parts).find(
                  "form.append(\"f\", new Blob([/* the bytes of a*\\/b.png */]), \"a*/b.png\");"),
        std::string::npos);
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --follow \\\n  --max-redirects 6 \\\n  --multipart \\\n  POST \\\n  'https://h/a' "
        "\\\n  'q\"n=v' "
        "\\\n  'f@a*/b.png'");
}

// A file part reads the file the request read, with its type; a text part keeps its type
// where the language can say it, and the snippet says so where it cannot.
TEST(SnippetRenderers, MultipartPartsKeepTheirPathsTypesAndOrder)
{
    auto parts = simpleGet();
    parts.method = "POST";
    // The file stands between two text parts, so a renderer that grouped texts and files would
    // change the order and fail. File name and path differ too, which shows where each of them is
    // used.
    parts.body = Snippet::Body::multipart({ { "meta", "{}", std::nullopt, std::nullopt, "application/json" },
        { "f", "", "file.txt", "test/file.txt", "text/plain" }, { "a", "1", std::nullopt } });
    EXPECT_NE(Snippet::pythonCode(parts).find(
                  "files = [\n    (\"meta\", (None, \"{}\", \"application/json\")),\n"
                  "    (\"f\", (\"file.txt\", open(\"test/file.txt\", \"rb\"), \"text/plain\")),\n"
                  "    (\"a\", (None, \"1\")),\n]"),
        std::string::npos);
    const std::string javaScript = Snippet::javaScriptCode(parts);
    EXPECT_NE(
        javaScript.find("const form = new FormData();\n"
                        "// FormData gives a text field no type: \u201Cmeta\u201D goes without application/json.\n"
                        "form.append(\"meta\", \"{}\");\n"
                        "form.append(\"f\", new Blob([/* the bytes of test/file.txt */], { type: \"text/plain\" }), "
                        "\"file.txt\");\nform.append(\"a\", \"1\");\n"),
        std::string::npos)
        << javaScript;
    // The note stands after the last argument: a comment between lines joined by backslashes would
    // cut the command short. The file name isn't written, as HTTPie takes it from the end of the
    // path.
    EXPECT_EQ(Snippet::httpieCode(parts),
        "http --ignore-stdin \\\n  --follow \\\n  --max-redirects 6 \\\n  --multipart \\\n  POST \\\n  'https://h/a' "
        "\\\n  'meta={}' "
        "\\\n"
        "  'f@test/file.txt;type=text/plain' \\\n  'a=1'\n"
        "# HTTPie gives a form field no type: \u201Cmeta\u201D goes without application/json.");
    const std::string swift = Snippet::swiftCode(parts);
    // The part's header names file.txt, while the bytes are read from test/file.txt, as the next
    // check shows.
    EXPECT_NE(swift.find("name=\\\"f\\\"; filename=\\\"file.txt\\\"\\r\\nContent-Type: text/plain\\r\\n\\r\\n\""),
        std::string::npos);
    EXPECT_NE(swift.find("URL(fileURLWithPath: \"test/file.txt\")"), std::string::npos);
}

// fetch throws on a GET or HEAD with a body, and sets some headers itself.
TEST(SnippetRenderers, JavaScriptSaysWhatFetchWillNotSend)
{
    auto parts = simpleGet();
    // "connection" is in lower case to show that the match ignores case. The note lists the names
    // as the request spells them.
    parts.headers = { { "Host", "api.test" }, { "X-A", "1" }, { "connection", "close" } };
    parts.body = Snippet::Body::plain("q");
    // The body is left out of the call altogether, because passing it would make fetch throw
    // before sending anything. GET is fetch's default and isn't written.
    EXPECT_EQ(Snippet::javaScriptCode(parts),
        "// fetch sends no body with a GET request, so this one goes without the request's body.\n"
        "// fetch won't send these headers, so they are left out: Host, connection.\n"
        "// fetch follows up to 20 redirects; Vellumbry stops after 5 for this request.\n\n"
        "const response = await fetch(\"https://h/a\", {\n  headers: {\n    \"X-A\": \"1\",\n  },\n});\n"
        "console.log(response.status);\nconsole.log(await response.text());");
    parts.method = "HEAD";
    parts.headers.clear();
    parts.body = Snippet::Body::multipart({ { "a", "1", std::nullopt } });
    // HEAD has to be written, unlike GET. With the headers cleared, no headers option is left, not
    // even an empty one.
    EXPECT_EQ(Snippet::javaScriptCode(parts),
        "// fetch sends no body with a HEAD request, so this one goes without the request's body.\n"
        "// fetch follows up to 20 redirects; Vellumbry stops after 5 for this request.\n\n"
        "const response = await fetch(\"https://h/a\", {\n  method: \"HEAD\",\n});\n"
        "console.log(response.status);\nconsole.log(await response.text());");
}

// A body sent from a file names that file; a secret header other than Authorization keeps every
// copy from following redirects, and a comment says why. (curl, Python and HTTPie run these
// against a server in the app's tests.)
TEST(SnippetRenderers, FileBodiesAndOriginOnlyHeadersInSwiftAndJavaScript)
{
    // The length is given because of the NUL: without it the string would stop after "PNG". That
    // NUL also makes the body binary, so the snippet must name the file and can't quote its text.
    auto request = prepared("POST", "https://h/a", { { "X-Api-Key", "k" }, { "Content-Type", "image/png" } },
        std::string("\x89PNG\0\x01", 6));
    request.bodyFile = PreparedRequest::BodyFile { "/data/it's here/blob.bin", false };
    const Snippet::Parts parts = Snippet::parts(request);
    // Content-Type isn't in the list, so it alone wouldn't stop a copy from following redirects.
    EXPECT_EQ(parts.originOnlyHeaders, std::vector<std::string> { "X-Api-Key" });
    EXPECT_FALSE(parts.copyFollowsRedirects());
    const std::string note = "Vellumbry sends X-Api-Key only to the request\u2019s own origin; this copy follows no "
                             "redirect, which could take it to another host.";

    const std::string swift = Snippet::swiftCode(parts);
    EXPECT_NE(swift.find("request.httpBody = try Data(contentsOf: URL(fileURLWithPath: \"/data/it's here/blob.bin\"))"),
        std::string::npos) << swift;
    EXPECT_NE(swift.find("// " + note + " Return nil from urlSession("), std::string::npos) << swift;
    const std::string javaScript = Snippet::javaScriptCode(parts);
    EXPECT_NE(javaScript.find("const body = new Blob([/* the bytes of /data/it's here/blob.bin */]);"), std::string::npos)
        << javaScript;
    EXPECT_NE(javaScript.find("  redirect: \"manual\",\n"), std::string::npos) << javaScript;
    EXPECT_NE(javaScript.find("// " + note), std::string::npos) << javaScript;
    // The curl command keeps to the same rule by leaving out --location, without which curl
    // follows no redirect.
    EXPECT_EQ(Curl::command(request, {}).find("--location"), std::string::npos);
    // A file of text goes to fetch as its text, which it can send.
    request.body = "plain words";
    // bodyFile is still set here. What decides is the body: once it reads as text, the JavaScript
    // holds the words and not a Blob to be filled in.
    EXPECT_NE(Snippet::javaScriptCode(Snippet::parts(request)).find("body: \"plain words\""), std::string::npos);

    // Authorization and Cookie the peers drop at another origin themselves.
    request.headers = { { "Authorization", "Bearer t" }, { "Cookie", "a=1" } };
    EXPECT_TRUE(Snippet::parts(request).copyFollowsRedirects());
    // A file sent without its line breaks: curl's --data reads it so.
    request.bodyFile->stripsLineBreaks = true;
    // The shell has no escape inside single quotes, so the apostrophe in the path closes the
    // quotes, stands escaped, and opens them again.
    EXPECT_NE(Curl::command(request, {}).find("--data '@/data/it'\\''s here/blob.bin'"), std::string::npos)
        << Curl::command(request, {});
}

TEST(SnippetRenderers, LiteralsCannotBeEndedByTheirText)
{
    // Swift writes a control character by its code in braces, without padding. doubleQuoted, next,
    // pads to two digits, since \x takes exactly two in JavaScript and Python and would otherwise
    // swallow a following character.
    EXPECT_EQ(Snippet::swiftQuoted("a\"\\\x01\x7F"), "\"a\\\"\\\\\\u{1}\\u{7f}\"");
    EXPECT_EQ(Snippet::doubleQuoted("a\"\\\x01\x7F"), "\"a\\\"\\\\\\x01\\x7f\"");
    // The text holds both """# and \#(, which with one # would end the literal or start an
    // interpolation. Two are enough to make them plain text, and the next case, with \##(, needs
    // three.
    EXPECT_EQ(Snippet::swiftTextLiteral("a\n\"\"\"#\n\\#(x)"), "##\"\"\"\na\n\"\"\"#\n\\#(x)\n\"\"\"##");
    EXPECT_EQ(Snippet::swiftTextLiteral("a\n\\##(x)"), "###\"\"\"\na\n\\##(x)\n\"\"\"###");
    // A control character would be invisible in a multi-line literal, so the text goes on one line
    // with escapes in spite of its line break.
    EXPECT_EQ(Snippet::swiftTextLiteral("a\nb\x01"), "\"a\\nb\\u{1}\"");
    // A quote at the end would run into the closing """, so this text also falls back to one line.
    // The next two do so for a backslash and for """ inside the text.
    EXPECT_EQ(Snippet::pythonTextLiteral("a\nb\""), "\"a\\nb\\\"\"");
    EXPECT_EQ(Snippet::pythonTextLiteral("a\n\\b"), "\"a\\n\\\\b\"");
    EXPECT_EQ(Snippet::pythonTextLiteral("a\n\"\"\"b"), "\"a\\n\\\"\\\"\\\"b\"");
    // A template literal stays multi-line, with the backtick, the ${ and the backslash escaped.
    EXPECT_EQ(Snippet::javaScriptTextLiteral("a\n`${x}`\\"), "`a\n\\`\\${x}\\`\\\\`");
    // Whole numbers get no decimal point, and 0.1 is written in its short form, not with the
    // digits of its binary value.
    EXPECT_EQ(Snippet::numberText(30), "30");
    EXPECT_EQ(Snippet::numberText(2.5), "2.5");
    EXPECT_EQ(Snippet::numberText(0.1), "0.1");
    EXPECT_TRUE(Snippet::hasControlCharacters("a\rb"));
    // Tab, line feed and DEL don't count as control characters here, though a carriage return
    // does. The quoting functions above still escape DEL.
    EXPECT_FALSE(Snippet::hasControlCharacters("a\tb\n\x7F"));

    // Secret names are restored before quoting, so a hostile name stays inside its literal.
    auto request = prepared("GET", "https://h/?k=VBSECRET1X");
    // Put in after quoting, the quotes in this name would close the Python string and leave +x+ as
    // an expression.
    const Snippet::SecretMap hostile { { "VBSECRET1X", "{{\"+x+\"}}" } };
    EXPECT_NE(Snippet::code(request, SnippetLanguage::python, hostile).find("url = \"https://h/?k={{\\\"+x+\\\"}}\""),
        std::string::npos);
}

}  // namespace
}  // namespace vellumbry
