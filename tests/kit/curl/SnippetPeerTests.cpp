// The cURL command and three of the snippets are run by their real peers (bash with curl,
// HTTPie, python3 with requests, node with fetch) against a local server; each must send
// the request the prepared request describes.
#include "curl/CurlWriter.h"
#include "curl/SnippetRenderers.h"

#include "base/Base64.h"
#include "building/TextRules.h"
#include "support/LocalHTTPServer.h"
#include "support/RecordingServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;

// What is compared of a form part. A missing filename differs from an empty one, and a part's own
// Content-Type is not kept, so it is not compared.
struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string content;
    friend bool operator==(const Part&, const Part&) = default;
};

// Takes the rest of the value after boundary=, so that parameter must come last. Surrounding
// quotes are removed; without a boundary the result is empty.
std::string boundaryOf(std::string_view contentType)
{
    const std::size_t at = contentType.find("boundary=");
    std::string boundary(at == std::string_view::npos ? "" : contentType.substr(at + 9));
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

// The parts of a multipart body with their full contents.
std::vector<Part> multipartParts(std::string_view body, std::string_view boundary)
{
    std::vector<Part> parts;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = body.find(delimiter);
    while (at != std::string_view::npos) {
        const std::size_t start = at + delimiter.size();
        // The line break before a delimiter belongs to the delimiter, so a file's own final line
        // feed stays in its content. After the closing delimiter nothing more is found and the
        // loop ends.
        const std::size_t next = body.find("\r\n" + delimiter, start);
        if (next == std::string_view::npos)
            break;
        const std::string_view section = body.substr(start + 2, next - start - 2);
        const std::size_t split = section.find("\r\n\r\n");
        const std::string_view head = section.substr(0, split);
        Part part;
        const auto quoted = [&](std::string_view marker) -> std::optional<std::string> {
            const std::size_t found = head.find(marker);
            if (found == std::string_view::npos)
                return std::nullopt;
            const std::string_view rest = head.substr(found + marker.size());
            return std::string(rest.substr(0, rest.find('"')));
        };
        // The leading blank keeps this from matching the end of filename=".
        part.name = quoted(" name=\"").value_or("");
        part.filename = quoted("filename=\"");
        part.content = std::string(section.substr(split + 4));
        parts.push_back(part);
        // Skips the line break and lands on the next delimiter, where the loop expects to be.
        at = next + 2;
    }
    return parts;
}

// GoogleTest finds this by its name and argument type and uses it to print parts that differ.
void PrintTo(const Part& part, std::ostream* out)
{
    *out << part.name << (part.filename ? " (" + *part.filename + ")" : "") << ": " << ::testing::PrintToString(part.content);
}

struct PeerCase {
    // More than a name for messages: runAll and expectSent compare it with "binary" and "token
    // method" to choose cases, so those two must change together with the code.
    std::string label;
    PreparedRequest request;
    Snippet::SecretMap secrets;
    // What the server must receive where it differs from the prepared request.
    std::vector<Header> expectedHeaders;
};

// Gives each test a folder and a recording server of its own. runAll takes each case through the
// whole path: the program text is made, run() executes it in the folder, the server hands over
// what arrived, and expectSent compares that with the prepared request.
class SnippetPeers : public ::testing::Test {
protected:
    SnippetPeers()
    {
        // The commands name these files, so they must exist before a script runs. up.txt holds the
        // same bytes as the "up" part in cases().
        std::ofstream(dir_ / "up.txt") << "file content\n";
        std::ofstream(dir_ / "body.bin", std::ios::binary) << binaryBody();
    }

    // The length is explicit because the fifth of the seven bytes is NUL.
    static std::string binaryBody() { return std::string("\x89PNG\0\x01\xFF", 7); }

    // Runs the shell text in the temporary folder; returns the exit status.
    int run(const std::string& script)
    {
        // Going through a file spares the script another layer of shell quoting. The stream is a
        // temporary, so the file is closed before bash starts.
        std::ofstream(dir_ / "run.sh") << script << "\n";
        // With /dev/null as input, a client that reads standard input meets its end at once
        // instead of waiting.
        const std::string command = "cd '" + dir_.path().string() + "' && bash run.sh </dev/null >out.txt 2>err.txt";
        // Callers compare this with 0 and nothing else; on POSIX a failure is an encoded wait
        // status, not the plain exit code.
        return std::system(command.c_str());
    }

    std::string errors() const
    {
        std::ifstream in(dir_ / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    PreparedRequest prepared(std::string method, std::string path, std::vector<Header> headers,
        std::optional<std::string> body = std::nullopt)
    {
        PreparedRequest request;
        request.method = std::move(method);
        request.url = server_.url(path);
        request.headers = { { "User-Agent", "Vellumbry/1.0" }, { "Accept", "*/*" } };
        request.headers.insert(request.headers.end(), headers.begin(), headers.end());
        request.body = std::move(body);
        return request;
    }

    std::vector<PeerCase> cases()
    {
        // The values begin with characters that clients read as syntax: @ and < name files in
        // curl's --form, and =@ is a separator in HTTPie. They must arrive as text, not as the
        // contents of a file.
        const std::string form = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                                 "--XyZ\r\nContent-Disposition: form-data; name=\"at\"\r\n\r\n@/etc/passwd\r\n"
                                 "--XyZ\r\nContent-Disposition: form-data; name=\"lt\"\r\n\r\n<up.txt\r\n"
                                 "--XyZ\r\nContent-Disposition: form-data; name=\"sep\"\r\n\r\n=@up.txt;x:y\r\n"
                                 "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"up.txt\"\r\n"
                                 "Content-Type: text/plain\r\n\r\nfile content\n\r\n--XyZ--\r\n";
        // Without a file, some clients send a form URL-encoded unless multipart is asked for.
        const std::string textOnlyForm = "--q\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv w\r\n--q--\r\n";
        // In the last case the peer receives the reference {{pw}} itself, encoded again, so the
        // expected header differs from the one in the request. X-A and x-a test a header that is
        // repeated under different case.
        return {
            { "query and quoting",
                prepared("GET", "/items?x=1&y=a%20b&b[]=2&c={x}",
                    { { "X-Quote", "it's \"q\" $HOME `x` \\n" }, { "X-Empty", "" }, { "X-A", "1" }, { "x-a", "2" },
                        { "X-Sep", "=@a:b;c\\d" } }),
                {}, {} },
            { "json body",
                prepared("POST", "/json", { { "Content-Type", "application/json" } },
                    "{\n  \"s\": \"it's \\\"q\\\" ${x} `t` \\\\ \\\"\\\"\\\" \xC3\xA9\",\n  \"n\": [1, 2]\n}"),
                {}, {} },
            { "text with carriage return",
                prepared("PUT", "/text", { { "Content-Type", "text/plain" } }, "a\r\nb\tc '\"'"), {}, {} },
            { "token method", prepared("M-SEARCH", "/m", {}), {}, {} },
            { "multipart", prepared("POST", "/form", { { "Content-Type", "multipart/form-data; boundary=XyZ" } }, form),
                {}, {} },
            { "multipart with text only",
                prepared("POST", "/form2", { { "Content-Type", "multipart/form-data; boundary=q" } }, textOnlyForm), {},
                {} },
            { "binary", prepared("POST", "/bin", { { "Content-Type", "application/octet-stream" } }, binaryBody()), {},
                {} },
            { "basic with a masked secret",
                prepared("GET", "/basic", { { "Authorization", "Basic " + base64Encode("al:VBSECRET1X") } }),
                { { "VBSECRET1X", "{{pw}}" } }, { { "Authorization", "Basic " + base64Encode("al:{{pw}}") } } },
        };
    }

    // Compares what the peer sent with the prepared request.
    void expectSent(const PeerCase& c, const LocalHTTPServer::Request& got, bool fileContents, bool binary)
    {
        SCOPED_TRACE(c.label);
        const PreparedRequest& want = c.request;
        EXPECT_EQ(got.method, want.method);
        // requests percent-escapes brackets and braces in a query; both forms reach the same resource.
        const auto unescaped = [](std::string target) {
            for (const auto& [escape, character] : { std::pair { "%5B", "[" }, { "%5D", "]" }, { "%7B", "{" }, { "%7D", "}" } })
                target = text::replacingAll(target, escape, character);
            return target;
        };
        const std::string url = want.url;
        EXPECT_EQ(unescaped(got.target), url.substr(url.find('/', url.find("://") + 3)));

        const Header* wantType = Snippet::firstHeader(want.headers, "Content-Type");
        const bool multipart = wantType && wantType->value.starts_with("multipart/form-data");
        std::map<std::string, std::string> expected;
        // Names are lowered and repeated headers joined, so X-A: 1 and x-a: 2 become x-a: "1, 2".
        // A client that sends one joined line then equals one that sends two.
        const auto add = [](std::map<std::string, std::string>& into, std::string name, const std::string& value) {
            name = text::lowercased(name);
            into[name] = into.count(name) ? into[name] + ", " + value : value;
        };
        // A non-empty expectedHeaders replaces the whole list; it is not merged with the request's
        // headers.
        for (const Header& header : c.expectedHeaders.empty() ? want.headers : c.expectedHeaders) {
            // A multipart Content-Type is left out because the client picks its own boundary.
            if (!Snippet::isDefaultHeader(header) && !(multipart && headerNameEquals(header.name, "Content-Type")))
                add(expected, header.name, header.value);
        }
        // What each client adds on its own.
        const std::set<std::string> added { "host", "user-agent", "accept", "accept-encoding", "accept-language",
            "connection", "content-length", "sec-fetch-mode", "expect" };
        std::map<std::string, std::string> sent;
        for (const auto& [name, value] : got.headers) {
            const std::string lower = text::lowercased(name);
            const bool ownContentType = lower == "content-type" && (multipart || !wantType);
            // A client's own header is ignored just when the request did not ask for it. If the
            // request sets one of these names, the value is compared, and an unexpected header
            // outside the list fails the test.
            if (!expected.count(lower) && (added.count(lower) || ownContentType))
                continue;
            add(sent, name, value);
        }
        EXPECT_EQ(sent, expected);

        if (multipart) {
            // Each body is split with its own boundary, so the two may differ there and still hold
            // equal parts.
            auto wantParts = multipartParts(*want.body, boundaryOf(wantType->value));
            const auto gotParts = multipartParts(got.body, boundaryOf(got.header("Content-Type")));
            if (!fileContents) {
                // Names and file names must still agree when the contents are not compared, and
                // the peer must then send its file parts empty.
                for (Part& part : wantParts) {
                    if (part.filename)
                        part.content.clear();
                }
            }
            EXPECT_TRUE(got.header("Content-Type").starts_with("multipart/form-data"));
            EXPECT_EQ(gotParts, wantParts);
        } else if (binary || c.label != "binary") {
            // A request without a body matches an empty one.
            EXPECT_EQ(got.body, want.body.value_or(""));
        }
    }

    // The flags say what a client can do: fileContents that it sends the real bytes of files,
    // binary that it can run the binary case, tokenMethods that it accepts a method such as
    // M-SEARCH.
    void runAll(const std::function<std::string(const PeerCase&)>& program, bool fileContents, bool binary,
        bool tokenMethods = true)
    {
        for (const PeerCase& c : cases()) {
            if ((c.label == "binary" && !binary) || (c.label == "token method" && !tokenMethods))
                continue;
            // This call may also write the snippet file that the returned script starts, so it has
            // to come before run().
            const std::string script = program(c);
            // A failed ASSERT leaves runAll, so the remaining cases are not run; the EXPECT checks
            // in expectSent let the loop go on.
            ASSERT_EQ(run(script), 0) << c.label << "\n" << script << "\n" << errors();
            const auto received = server_.takeReceived();
            // Exactly one request per case: a retry, or one left over from the case before, would
            // fail here.
            ASSERT_EQ(received.size(), 1u) << c.label << "\n" << script;
            expectSent(c, received.front(), fileContents, binary);
        }
    }

    static bool available(const std::string& check) { return std::system((check + " >/dev/null 2>&1").c_str()) == 0; }

    testing::TempDir dir_;

private:
    testing::RecordingServer server_;
};

TEST_F(SnippetPeers, CurlSendsWhatTheCommandSays)
{
    // A missing tool fails the test instead of skipping it.
    ASSERT_TRUE(available("curl --version"));
    runAll([](const PeerCase& c) { return Curl::command(c.request, c.secrets); }, true, true);
}

TEST_F(SnippetPeers, HTTPieSendsWhatTheSnippetSays)
{
    ASSERT_TRUE(available("http --version")) << "HTTPie is missing: scripts/setup.sh installs it";
    runAll([](const PeerCase& c) { return Snippet::code(c.request, SnippetLanguage::httpie, c.secrets); }, true, true,
        false); // HTTPie reads a method with anything but letters as the URL
}

TEST_F(SnippetPeers, PythonRequestsSendsWhatTheSnippetSays)
{
    std::string python;
    for (const std::string candidate : { "/usr/bin/python3", "python3" }) {
        // The check imports requests, so an interpreter without that library is passed over for
        // the next one.
        if (available(candidate + " -c 'import requests'")) {
            python = candidate;
            break;
        }
    }
    ASSERT_FALSE(python.empty()) << "python3 with requests is missing: scripts/setup.sh installs it";
    runAll(
        [&](const PeerCase& c) {
            // The file lands in the folder where run.sh starts, so the command can name it without
            // a path.
            std::ofstream(dir_ / "snippet.py") << Snippet::code(c.request, SnippetLanguage::python, c.secrets);
            return python + " snippet.py";
        },
        true, true);
}

TEST_F(SnippetPeers, NodeFetchSendsWhatTheSnippetSays)
{
    ASSERT_TRUE(available("node --version"));
    // The snippet's file contents are comments for the user to fill in: the bytes are not compared.
    runAll(
        [&](const PeerCase& c) {
            // The .mjs ending makes node load the file as an ES module, where await is allowed at
            // the top level.
            std::ofstream(dir_ / "snippet.mjs") << Snippet::code(c.request, SnippetLanguage::javascript, c.secrets);
            return std::string("node snippet.mjs");
        },
        false, false);
}

}  // namespace
}  // namespace vellumbry
