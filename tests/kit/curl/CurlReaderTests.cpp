/*
 * Checks what Curl::parse makes of a pasted command, without sending a request or opening the
 * files it names. Larger tests are tables of commands with the method, URL, headers, auth or body
 * expected from each, and rows flattens the parsed lists so they can be compared with literals.
 * Refusals go through importMessage, which turns the error into its text. The tests share no
 * state, and many use the bare word u as the URL because the reader takes it as it stands.
 */
#include "curl/CurlReader.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Only name and value are kept, so other fields of a row don't take part in the comparison. Order
// and duplicates are kept, so the expected lists must follow the order of the request.
std::vector<std::pair<std::string, std::string>> rows(const std::vector<KeyValue>& list)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const KeyValue& row : list)
        out.emplace_back(row.name, row.value);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Returns "no error" for an accepted command, so refusals and acceptances can be checked in the
// same way. Only ImportError is caught; another exception fails the test that called it.
std::string importMessage(std::string_view command)
{
    try {
        Curl::parse(command);
    } catch (const Curl::ImportError& error) {
        return error.what();
    }
    return "no error";
}

TEST(CurlReader, RefusesWhatIsNotACurlCommandOrHasNoURL)
{
    const std::string notCurl = "This doesn\u2019t look like a cURL command. It should start with \u201Ccurl\u201D.";
    const std::string noURL = "The cURL command has no URL.";
    EXPECT_EQ(importMessage("curl"), noURL);
    EXPECT_EQ(importMessage("curl -X POST"), noURL);
    // An option left without its value is not an error of its own; what is reported is the missing
    // URL.
    EXPECT_EQ(importMessage("curl -H"), noURL);
    EXPECT_EQ(importMessage("wget u"), notCurl);
    // Empty or blank text counts as not being a curl command, rather than as a command without a
    // URL.
    EXPECT_EQ(importMessage(""), notCurl);
    EXPECT_EQ(importMessage(" \n\t"), notCurl);
    // The program name is matched by case, so CURL.EXE is refused. A folder in front is accepted
    // in both the Unix and the Windows form.
    EXPECT_EQ(importMessage("CURL.EXE u"), notCurl);
    EXPECT_EQ(importMessage("/usr/bin/curl u"), "no error");
    EXPECT_EQ(importMessage("C:\\bin\\curl.exe u"), "no error");
    EXPECT_EQ(Curl::ImportError(Curl::ImportError::Kind::noURL), Curl::ImportError(Curl::ImportError::Kind::noURL));
}

TEST(CurlReader, PlainGetNamedByItsPath)
{
    // Spaces and line breaks around the command are ignored. The URL has no path, so the default
    // name falls back to a single slash.
    const APIRequest request = Curl::parse("  curl http://h  \n");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "http://h");
    EXPECT_EQ(request.name, "GET /");
    EXPECT_EQ(request.auth.mode, Auth::Mode::none);
    EXPECT_EQ(request.body.mode, Body::Mode::none);
    EXPECT_EQ(request.id, "");
    EXPECT_EQ(request.kind, RequestKind::http);
    EXPECT_EQ(Curl::parse("curl u", "Mine").name, "Mine");
    // An empty name counts as none given, so the default is used.
    EXPECT_EQ(Curl::parse("curl u", "").name, "GET /");
}

// A typed body is sent byte for byte as curl sends it: form rows only when they encode to the
// same bytes, JSON as typed, and the user's Content-Type kept with its parameters.
TEST(CurlReader, DataBecomesFormRowsJSONTextOrXML)
{
    // Headers holds only the rows left on the request, so an empty list can also mean that a typed
    // header was absorbed by the body mode.
    struct Case {
        std::string command;
        std::string method;
        Body::Mode mode;
        std::string raw;
        Pairs form;
        Pairs headers;
    };
    // curl adds this type to -d by itself. Form rows imply it, but a text body doesn't, so there
    // it must appear as a header row.
    const Pairs formType { { "Content-Type", "application/x-www-form-urlencoded" } };
    // Form rows must encode back to the typed bytes. a=%20+b spells a space in two ways and rows
    // could send only one, so it stays text; q=%7B%7B%24guid%7D%7D would decode to {{$guid}},
    // which reads as a variable. Several -d values are joined with &, but --json pieces are joined
    // with nothing between them: {"a": and 1} give {"a":1}. A plain application/json header is
    // absorbed by --json but kept with -d.
    const std::vector<Case> cases = {
        { "curl -d a=1 -d b=2 u", "POST", Body::Mode::formURLEncoded, "", { { "a", "1" }, { "b", "2" } }, {} },
        { "curl -d 'a=%26+b&c=%C3%A9' u", "POST", Body::Mode::formURLEncoded, "", { { "a", "& b" }, { "c", "é" } },
            {} },
        { "curl -H 'Content-Type: application/x-www-form-urlencoded' -d a=1 u", "POST", Body::Mode::formURLEncoded, "",
            { { "a", "1" } }, {} },
        { "curl -H 'Content-Type: application/x-www-form-urlencoded; charset=UTF-8' -d a=1 u", "POST",
            Body::Mode::formURLEncoded, "", { { "a", "1" } },
            { { "Content-Type", "application/x-www-form-urlencoded; charset=UTF-8" } } },
        { "curl --data-urlencode 'q=a b' u", "POST", Body::Mode::formURLEncoded, "", { { "q", "a b" } }, {} },
        // Rows would send other bytes: the text goes as typed.
        { "curl -H 'Content-Type: application/x-www-form-urlencoded; charset=ISO-8859-1' -d 'user=j%F6rg' u", "POST",
            Body::Mode::text, "user=j%F6rg", {},
            { { "Content-Type", "application/x-www-form-urlencoded; charset=ISO-8859-1" } } },
        { "curl -d 'remember the milk' u", "POST", Body::Mode::text, "remember the milk", {}, formType },
        { "curl -d 'a=1&item[]=2' u", "POST", Body::Mode::text, "a=1&item[]=2", {}, formType },
        { "curl -H 'Content-Type: application/x-www-form-urlencoded' -d 'a=%20+b' u", "POST", Body::Mode::text,
            "a=%20+b", {}, formType },
        { "curl -d 123 u", "POST", Body::Mode::text, "123", {}, formType },
        { "curl -d '=a&b=1' u", "POST", Body::Mode::text, "=a&b=1", {}, formType },
        { "curl -d 'q=%7B%7B%24guid%7D%7D' u", "POST", Body::Mode::text, "q=%7B%7B%24guid%7D%7D", {}, formType },
        { "curl -d @a -d b=1 u", "POST", Body::Mode::text, "@a&b=1", {}, formType },
        { "curl --data-raw @a u", "POST", Body::Mode::text, "@a", {}, formType },
        { "curl -I -d x u", "HEAD", Body::Mode::text, "x", {}, formType },
        // JSON as typed, never re-indented.
        { "curl -d '{ \"a\" :1}' u", "POST", Body::Mode::json, "{ \"a\" :1}", {}, {} },
        { "curl --json '{\"a\":1}' u", "POST", Body::Mode::json, "{\"a\":1}", {},
            { { "Accept", "application/json" } } },
        { "curl --json '{\"a\":' --json '1}' u", "POST", Body::Mode::json, "{\"a\":1}", {},
            { { "Accept", "application/json" } } },
        { "curl -H 'content-type: application/json' --json '[1' u", "POST", Body::Mode::json, "[1", {},
            { { "Accept", "application/json" } } },
        { "curl -H 'Content-Type: application/vnd.api+json' --json '{}' u", "POST", Body::Mode::json, "{}", {},
            { { "Content-Type", "application/vnd.api+json" }, { "Accept", "application/json" } } },
        { "curl -H 'Content-Type: application/json' -d '{\"a\":1}' u", "POST", Body::Mode::json, "{\"a\":1}", {},
            { { "Content-Type", "application/json" } } },
        { "curl -H 'Content-Type: text/plain' -d '{\"a\":1}' u", "POST", Body::Mode::text, "{\"a\":1}", {},
            { { "Content-Type", "text/plain" } } },
        { "curl -H 'Content-Type: application/xml' -d '<a/>' u", "POST", Body::Mode::xml, "<a/>", {},
            { { "Content-Type", "application/xml" } } },
        { "curl -X delete u", "DELETE", Body::Mode::none, "", {}, {} },
        { "curl -XPOST u", "POST", Body::Mode::none, "", {}, {} },
        { "curl -I u", "HEAD", Body::Mode::none, "", {}, {} },
    };
    for (const auto& c : cases) {
        const APIRequest request = Curl::parse(c.command);
        EXPECT_EQ(request.method, c.method) << c.command;
        EXPECT_EQ(request.body.mode, c.mode) << c.command;
        // Compares the exact text, so a body that was parsed and written out again would fail on
        // its spacing, as in { "a" :1}.
        EXPECT_EQ(request.body.raw, c.raw) << c.command;
        EXPECT_EQ(rows(request.body.form), c.form) << c.command;
        EXPECT_EQ(rows(request.headers), c.headers) << c.command;
        // None of these commands may produce a file or a multipart row, not even those with @a in
        // their data.
        EXPECT_TRUE(request.body.files.empty() && request.body.multipart.empty()) << c.command;
    }
}

TEST(CurlReader, RangeIsAskedForOnlyWithoutABody)
{
    // A single number is a start offset, so 500 becomes bytes=500-, while -500 asks for the last
    // 500 bytes and is taken as the value despite its dash. A typed Range header wins over -r.
    // With -G the data moves to the query, which leaves no body, so the range stays.
    const std::vector<std::pair<std::string, Pairs>> cases = {
        { "curl -r 0-99 u", { { "Range", "bytes=0-99" } } },
        { "curl --range 500 u", { { "Range", "bytes=500-" } } },
        { "curl -I -r -500 u", { { "Range", "bytes=-500" } } },
        { "curl -G -d a=1 -r 0-1,5-6 u", { { "Range", "bytes=0-1,5-6" } } },
        { "curl -H 'Range: bytes=1-2' -r 0-9 u", { { "Range", "bytes=1-2" } } },
        // curl sends a Content-Range of the body's size instead, which servers must refuse on PUT.
        { "curl -r 0-9 -F a=1 u", {} },
        { "curl -r 0-9 -T up.txt u/", {} },
    };
    for (const auto& [command, headers] : cases)
        EXPECT_EQ(rows(Curl::parse(command).headers), headers) << command;
}

TEST(CurlReader, RefusesToReadStandardInput)
{
    const std::string message = "The cURL command reads data from standard input (\u201C-\u201D), which a pasted "
                                "command can\u2019t give. Put the data in the command, or name a file instead.";
    // Covers each place where a lone dash stands for standard input: after @, after name@, after <
    // in a form field, and as the upload file. -T with a dot is refused in the same way.
    for (const std::string command :
        { "curl -d @- u", "curl --data-binary @- u", "curl --json @- u", "curl --data-urlencode name@- u",
            "curl -G --url-query @- u", "curl -F f=@- u", "curl -F 'f=<-' u", "curl -T - u", "curl -T . u" })
        EXPECT_EQ(importMessage(command), message) << command;
    // --data-raw gives @ no meaning, and @-x is a file named -x. In the last command the second -T
    // replaces the first, so standard input is no longer needed.
    for (const std::string command : { "curl --data-raw @- u", "curl -d @-x u", "curl -T - -T up.txt u/" })
        EXPECT_EQ(importMessage(command), "no error") << command;
}

TEST(CurlReader, GetMovesDataIntoTheQuery)
{
    // The data goes after the existing query and before the fragment: u?x=0#f becomes
    // u?x=0&a=1&b=2#f. The params are then expected to list the typed and the added items
    // together.
    const APIRequest request = Curl::parse("curl -G -d a=1 -d b=2 'u?x=0#f'");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "u?x=0&a=1&b=2#f");
    EXPECT_EQ(request.body.mode, Body::Mode::none);
    // Must be ASSERT, since the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(request.params.size(), 3u);
    EXPECT_EQ(request.params[0], Param("x", "0"));
    EXPECT_EQ(request.params[2], Param("b", "2"));

    EXPECT_EQ(Curl::parse("curl --url-query 'q=a b' u").url, "u?q=a+b");
    EXPECT_EQ(Curl::parse("curl --url-query @f.txt u").url, "u?@f.txt");
    // With -G there is no body to describe, so --json leaves its Accept header but no
    // Content-Type.
    const APIRequest json = Curl::parse("curl -G --json '{\"a\":1}' u");
    EXPECT_EQ(rows(json.headers), (Pairs { { "Accept", "application/json" } }));
}

TEST(CurlReader, FilesStayPathsAndAreNeverRead)
{
    const APIRequest data = Curl::parse("curl -d @/etc/passwd u");
    EXPECT_EQ(data.method, "POST");
    EXPECT_EQ(data.body.mode, Body::Mode::file);
    ASSERT_EQ(data.body.files.size(), 1u);
    // The path stays as typed, and the type is the one curl gives to -d. The flag is set
    // separately because -d drops line breaks from a file, while --data-binary below must keep
    // them.
    FileVariant stripped("/etc/passwd", "application/x-www-form-urlencoded", true);
    stripped.stripLineBreaks = true;
    EXPECT_EQ(data.body.files[0], stripped);
    EXPECT_TRUE(data.body.files[0].selected);
    EXPECT_TRUE(Curl::parse("curl --data-ascii @f u").body.files.at(0).stripLineBreaks);
    EXPECT_FALSE(Curl::parse("curl --data-binary @f u").body.files.at(0).stripLineBreaks);

    // The type belongs to the file entry here, so the typed Content-Type must not remain as a
    // header row too. --json sends the file as it is, with its line breaks.
    const APIRequest json = Curl::parse("curl --json @body.json -H 'Content-Type: application/json' u");
    EXPECT_EQ(json.body.files.at(0).contentType, "application/json");
    EXPECT_FALSE(json.body.files.at(0).stripLineBreaks);
    EXPECT_EQ(rows(json.headers), (Pairs { { "Accept", "application/json" } }));

    // The URL ends in a slash, so the last part of the local path, a.txt, is added to it. The type
    // "none" matches curl, which sends no Content-Type with -T.
    const APIRequest upload = Curl::parse("curl -T dir/a.txt http://h/dir/");
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.url, "http://h/dir/a.txt");
    EXPECT_EQ(upload.body.files.at(0), FileVariant("dir/a.txt", "none", true));

    // The form keeps the method at POST although -G is given; -G only moves q=1 into the query.
    // The typed multipart/form-data header is dropped, because its boundary z would not match the
    // boundary written into the body.
    const APIRequest form = Curl::parse(
        "curl -F name=x -F file=@a.png -H 'Content-Type: multipart/form-data; boundary=z' -G -d q=1 u");
    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.url, "u?q=1");
    EXPECT_EQ(form.body.mode, Body::Mode::multipart);
    ASSERT_EQ(form.body.multipart.size(), 2u);
    EXPECT_EQ(form.body.multipart[1].files, std::vector<std::string> { "a.png" });
    EXPECT_TRUE(form.headers.empty());
    // Any other multipart type is the user's, kept as curl keeps it.
    EXPECT_EQ(rows(Curl::parse("curl -H 'Content-Type: multipart/related; type=\"a/b\"' -F a=1 u").headers),
        (Pairs { { "Content-Type", "multipart/related; type=\"a/b\"" } }));
    // The type is recognised whatever its case and with a stray semicolon after it.
    EXPECT_TRUE(Curl::parse("curl -H 'Content-Type: Multipart/Form-Data;' -F a=1 u").headers.empty());
}

TEST(CurlReader, UploadURLAndQueryRules)
{
    // Only a URL without a file name gets one: a bare host gains a slash and a.txt, and after
    // /dir/ the name goes before ?q#f. A URL that already ends in a name stays the same, as does
    // any URL when the local path ends in a slash and so has no name to give.
    EXPECT_EQ(Curl::uploadURL("proto://host", "x/a.txt"), "proto://host/a.txt");
    EXPECT_EQ(Curl::uploadURL("proto://host/dir/?q#f", "a.txt"), "proto://host/dir/a.txt?q#f");
    EXPECT_EQ(Curl::uploadURL("proto://host/file", "a.txt"), "proto://host/file");
    EXPECT_EQ(Curl::uploadURL("proto://host/", "dir/"), "proto://host/");
    // With nothing to append, not even a question mark is added.
    EXPECT_EQ(Curl::appendingQuery({}, "u#f"), "u#f");
    // The question mark after # belongs to the fragment, so the URL counts as having no query and
    // the new one starts with its own ? before the #.
    EXPECT_EQ(Curl::appendingQuery({ "a=1", "b" }, "u#f?x"), "u?a=1&b#f?x");
    EXPECT_EQ(Curl::defaultName("GET", "proto://host/users/7?x=1"), "GET /users/7");
    // The path is found even when a variable stands in place of scheme and host. In the next case
    // the only slash after the host is in the fragment, so the path is taken as empty.
    EXPECT_EQ(Curl::defaultName("POST", "{{baseUrl}}/login"), "POST /login");
    EXPECT_EQ(Curl::defaultName("GET", "proto://host#a/b"), "GET /");
}

TEST(CurlReader, AuthFromUserBearerOrAuthorizationHeader)
{
    // Auth and headers are checked together so that a credential is neither lost nor sent twice: a
    // header turned into auth must leave the rows, and one that can't be turned must stay there as
    // typed.
    struct Case {
        std::string command;
        Auth auth;
        Pairs headers;
    };
    // Starts from no auth and sets only mode and user name, since -u alice gives no password.
    Auth digest = Auth::none();
    digest.mode = Auth::Mode::digest;
    digest.username = "alice";
    // The user name ends at the first colon, so a:b:c gives user a and password b:c. Of --digest
    // and --basic the later one counts. When -u is given, it decides the auth and a typed
    // Authorization header stays a plain row. The last command expects no auth, because its final
    // -u has no value.
    const std::vector<Case> cases = {
        { "curl -u 'a:b:c' u", Auth::basic("a", "b:c"), {} },
        { "curl -u alice --digest u", digest, {} },
        { "curl -u alice --digest --basic u", Auth::basic("alice", ""), {} },
        { "curl --oauth2-bearer t u", Auth::bearer("t"), {} },
        { "curl -H 'Authorization: Bearer  tok ' u", Auth::bearer("tok"), {} },
        { "curl -H 'authorization: basic YTpiOmM=' u", Auth::basic("a", "b:c"), {} },
        { "curl -H 'Authorization: Basic !!!' u", Auth::none(), { { "Authorization", "Basic !!!" } } },
        { "curl -H 'Authorization: Basic YWJj' u", Auth::none(), { { "Authorization", "Basic YWJj" } } },
        { "curl -H 'Authorization: Token x' u", Auth::none(), { { "Authorization", "Token x" } } },
        { "curl -u a:b -H 'Authorization: Bearer t' u", Auth::basic("a", "b"), { { "Authorization", "Bearer t" } } },
        { "curl -u a:b u -u", Auth::none(), {} },
    };
    for (const auto& c : cases) {
        const APIRequest request = Curl::parse(c.command);
        EXPECT_EQ(request.auth, c.auth) << c.command;
        EXPECT_EQ(rows(request.headers), c.headers) << c.command;
    }
}

TEST(CurlReader, OptionsBundlesAndBareWords)
{
    struct Case {
        std::string command;
        std::string method;
        std::string url;
        Pairs headers;
    };
    // Options that take a value must consume it, or out.json or the --doh-url address would be
    // read as the request's URL. Of two bare words the first is the URL, but a later --url
    // replaces it, even with an empty value. --get=1 does not act as -G, so its data is still
    // posted. After -- a word may begin with a dash. -b sends a cookie only when its value has an
    // equals sign; jar.txt names a file and adds no header.
    const std::vector<Case> cases = {
        { "curl -sSL u", "GET", "u", {} },
        { "curl -o out.json u", "GET", "u", {} },
        { "curl --proxy-cacert ca.pem --doh-url http://doh u", "GET", "u", {} },
        { "curl --max-time=5 u", "GET", "u", {} },
        { "curl --get=1 -d a u", "POST", "u", { { "Content-Type", "application/x-www-form-urlencoded" } } },
        { "curl u1 u2", "GET", "u1", {} },
        { "curl u1 --url u2", "GET", "u2", {} },
        { "curl --url= x", "GET", "", {} },
        { "curl -- -weird", "GET", "-weird", {} },
        { "curl - u", "GET", "-", {} },
        { "curl -b jar.txt u", "GET", "u", {} },
        { "curl -b 'a=1; b=2' -A agent -e ref u", "GET", "u",
            { { "Cookie", "a=1; b=2" }, { "User-Agent", "agent" }, { "Referer", "ref" } } },
        { "curl -HX-A:1 u -H", "GET", "u", { { "X-A", "1" } } },
    };
    for (const auto& c : cases) {
        const APIRequest request = Curl::parse(c.command);
        EXPECT_EQ(request.method, c.method) << c.command;
        EXPECT_EQ(request.url, c.url) << c.command;
        EXPECT_EQ(rows(request.headers), c.headers) << c.command;
    }
}

TEST(CurlReader, PathParametersFollowQueryParameters)
{
    // The query item comes first although the path is earlier in the URL. Path parameters follow
    // in the order of the path, with empty values for the user to fill in, and the colon after
    // http is not taken for one.
    const APIRequest request = Curl::parse("curl 'http://h/users/:id/posts/:post?page=2'");
    ASSERT_EQ(request.params.size(), 3u);
    EXPECT_EQ(request.params[0], Param("page", "2"));
    EXPECT_EQ(request.params[1], Param("id", "", Param::Kind::path));
    EXPECT_EQ(request.params[2], Param("post", "", Param::Kind::path));
    EXPECT_EQ(request.name, "GET /users/:id/posts/:post");
}

TEST(CurlReader, BrowserCopiesInBothDialects)
{
    // Shell dialect: a backslash at the end of a line continues the command. No -X is given, so
    // the data alone makes it a POST, and the lowercase authorization header must still become
    // auth.
    const APIRequest posix = Curl::parse(
        "curl 'https://api.example.test/v1/items?limit=5' \\\n  -H 'accept: application/json' \\\n"
        "  -H 'authorization: Bearer abc.def' \\\n  --data-raw '{\"name\":\"x\"}' \\\n  --compressed");
    EXPECT_EQ(posix.method, "POST");
    EXPECT_EQ(posix.auth, Auth::bearer("abc.def"));
    EXPECT_EQ(posix.body.mode, Body::Mode::json);
    EXPECT_EQ(rows(posix.headers), (Pairs { { "accept", "application/json" } }));

    // Windows dialect: a caret escapes the next character and also continues the line. Two layers
    // must come off in order for the body: first the carets, which leaves {\"k\":1} between
    // quotes, then the backslashes, which gives {"k":1}. In the URL ^& must end as a plain &, so
    // y=2 stays part of the query.
    const APIRequest cmd = Curl::parse(
        "curl ^\"https://h/p?x=1^&y=2^\" ^\n  -H ^\"X-A: b^\" ^\n  --data-raw ^\"^{^\\^\"k^\\^\":1^}^\"");
    EXPECT_EQ(cmd.url, "https://h/p?x=1&y=2");
    EXPECT_EQ(rows(cmd.headers), (Pairs { { "X-A", "b" } }));
    EXPECT_EQ(cmd.body.raw, "{\"k\":1}");
}

}  // namespace
}  // namespace vellumbry
