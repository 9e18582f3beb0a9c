// curl is the oracle for a pasted command: curl sends it to a local server, and so do the
// request our reader makes of it (through the builder and the HTTP client) and each copy of
// that request run by its own program (curl, python3 with requests, node with fetch, HTTPie).
// Every one must reach the server as curl's did: method, target, the headers that matter and
// the body's bytes (a multipart body part by part, since each client picks its own boundary).
#include "curl/CurlReader.h"
#include "curl/CurlWriter.h"
#include "curl/SnippetRenderers.h"

#include "building/RequestBuilder.h"
#include "building/TextRules.h"
#include "model/APICollection.h"
#include "support/LocalHTTPServer.h"
#include "support/RecordingServer.h"
#include "support/TempDir.h"
#include "transport/HTTPClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;

// A header value's main part and its parameters, unquoted, without the boundary: each client
// makes its own.
struct HeaderValue {
    std::string main;
    // Keyed by lowercased name, so neither the order of the parameters nor the case of their names
    // affects equality; their values keep their case.
    std::map<std::string, std::string> parameters;
    friend bool operator==(const HeaderValue&, const HeaderValue&) = default;
};

// Splits at semicolons outside quotes: form-data; name="a;b" gives the main part form-data and one
// parameter, name, with the value a;b.
HeaderValue headerValue(std::string_view text)
{
    HeaderValue value;
    std::size_t start = 0;
    bool first = true;
    // The comparison includes text.size() so that an empty text still makes one pass and yields an
    // empty main part. After the last piece, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = start;
        bool quoted = false;
        while (end < text.size() && (quoted || text[end] != ';')) {
            quoted = text[end] == '"' ? !quoted : quoted;
            ++end;
        }
        const std::string_view piece = text::trimWhitespace(text.substr(start, end - start));
        start = end + 1;
        if (first) {
            value.main = text::lowercased(piece);
            first = false;
            continue;
        }
        const std::size_t equals = piece.find('=');
        std::string name = text::lowercased(text::trimWhitespace(piece.substr(0, equals)));
        // A parameter without an equals sign is kept with an empty value; its whole piece has then
        // become the name above.
        std::string_view parameter
            = equals == std::string_view::npos ? "" : text::trimWhitespace(piece.substr(equals + 1));
        if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"')
            parameter = parameter.substr(1, parameter.size() - 2);
        if (name != "boundary")
            value.parameters[name] = std::string(parameter);
    }
    return value;
}

struct Part {
    HeaderValue disposition;
    // Optional, so that a part without a Content-Type differs from one that sends it: the absence
    // of a type is also something to match.
    std::optional<HeaderValue> type;
    std::string content;
    friend bool operator==(const Part&, const Part&) = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print parts in
// failed comparisons, in place of a raw dump of bytes.
void PrintTo(const Part& part, std::ostream* out)
{
    *out << part.disposition.main;
    for (const auto& [name, value] : part.disposition.parameters)
        *out << "; " << name << "=" << value;
    *out << (part.type ? " (" + part.type->main + ")" : "") << ": " << ::testing::PrintToString(part.content);
}

// Cuts a body at its boundary into parts, in the order sent. Take --X, CRLF, H, a blank line, hi,
// CRLF, --X--: the delimiter is 3 bytes long, the section starts at 5 and next is 12, so the
// section is 7 bytes and its content is hi.
std::vector<Part> multipartParts(std::string_view body, std::string_view contentType)
{
    const std::size_t at = contentType.find("boundary=");
    // 9 is the length of "boundary=". The value runs to the next semicolon, and quotes around it
    // are removed, since they are not part of the delimiter in the body.
    std::string boundary(at == std::string_view::npos ? "" : contentType.substr(at + 9));
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    std::vector<Part> parts;
    for (std::size_t start = body.find(delimiter); start != std::string_view::npos;) {
        // The CRLF before a delimiter belongs to the delimiter and not to the content, so
        // searching for both together keeps a file's own final newline in its part. Nothing is
        // found after the closing delimiter, and that ends the loop.
        const std::size_t next = body.find("\r\n" + delimiter, start + delimiter.size());
        if (next == std::string_view::npos)
            break;
        const std::string_view section = body.substr(start + delimiter.size() + 2, next - start - delimiter.size() - 2);
        const std::size_t split = section.find("\r\n\r\n");
        Part part;
        for (std::size_t line = 0; line < split;) {
            const std::size_t end = std::min(section.find("\r\n", line), split);
            const std::string_view text = section.substr(line, end - line);
            // Only the disposition and the type are kept; whatever other headers a client puts
            // into a part play no role in the comparison.
            const std::string name = text::lowercased(text.substr(0, text.find(':')));
            if (name == "content-disposition")
                part.disposition = headerValue(text.substr(text.find(':') + 1));
            else if (name == "content-type")
                part.type = headerValue(text.substr(text.find(':') + 1));
            line = end + 2;
        }
        part.content = std::string(section.substr(split + 4));
        parts.push_back(part);
        // Skips the CRLF, so that start stands on the dashes of the next delimiter, as the first
        // search left it.
        start = next + 2;
    }
    return parts;
}

struct Case {
    std::string fault;
    std::string command; // URL stands for the server
    // The copies that cannot send the same, each of which says so in its own text.
    std::set<std::string> cannot = {};
};

class CurlOracle : public ::testing::Test {
protected:
    CurlOracle()
    {
        std::filesystem::create_directories(dir_ / "test");
        std::ofstream(dir_ / "test/file.txt") << "hello\n";
        std::ofstream(dir_ / "up.txt") << "hello\n";
        // Binary mode keeps the CRLF as written. curl's -d @file drops carriage returns and line
        // feeds, so this file is expected to arrive as a=1&b=2.
        std::ofstream(dir_ / "form.txt", std::ios::binary) << "a=1\r\n&b=2\n";
        // run() changes into this same folder, so a relative path such as test/file.txt means the
        // same file to our builder and to each program.
        context_.root = dir_.path();
        // Takes the first interpreter that can import requests, because the python found on the
        // path may be one without it. If neither can, python_ stays empty and the test stops with
        // a message.
        for (const std::string candidate : { "/usr/bin/python3", "python3" }) {
            if (std::system((candidate + " -c 'import requests' >/dev/null 2>&1").c_str()) == 0) {
                python_ = candidate;
                break;
            }
        }
    }

    // Runs the shell text in the folder of the fixtures; a copy that hangs fails.
    LocalHTTPServer::Request run(const std::string& script, const std::string& label)
    {
        // Going through a script file spares the text a second round of shell quoting. The
        // temporary stream closes at the end of the statement, so the script is complete before
        // bash starts.
        std::ofstream(dir_ / "run.sh") << script << "\n";
        const std::string command
            = "cd '" + dir_.path().string() + "' && timeout 30 bash run.sh </dev/null >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << label << "\n" << script << "\n" << std::ifstream(dir_ / "err.txt").rdbuf();
        auto received = server_.takeReceived();
        // Exactly one request per run: a redirect, a retry or a leftover from an earlier run would
        // otherwise be compared as if it were the answer.
        EXPECT_EQ(received.size(), 1u) << label << "\n" << script;
        // An empty request lets the comparison go on and fail visibly when nothing arrived.
        return received.empty() ? LocalHTTPServer::Request {} : received.back();
    }

    // The copies by name, each as the shell text that runs it.
    std::map<std::string, std::function<std::string(const PreparedRequest&)>> copies()
    {
        // Every entry returns a shell line for run(). The Python and JavaScript ones first write
        // their code into the folder where run() starts, each replacing the snippet of the
        // previous case; the .mjs ending makes node load it as a module.
        return {
            { "curl", [](const PreparedRequest& request) { return Curl::command(request, {}); } },
            { "python",
                [this](const PreparedRequest& request) {
                    std::ofstream(dir_ / "snippet.py") << Snippet::code(request, SnippetLanguage::python, {});
                    return python_ + " snippet.py";
                } },
            { "javascript",
                [this](const PreparedRequest& request) {
                    std::ofstream(dir_ / "snippet.mjs") << Snippet::code(request, SnippetLanguage::javascript, {});
                    return std::string("node snippet.mjs");
                } },
            { "httpie",
                [](const PreparedRequest& request) { return Snippet::code(request, SnippetLanguage::httpie, {}); } },
        };
    }

    // Compares method and target directly, headers after removing what clients add by themselves,
    // and the body either byte for byte or part by part. With fileContents false, the content of
    // parts that have a file name is left out, though their headers still count.
    void expectSame(const LocalHTTPServer::Request& oracle, const LocalHTTPServer::Request& got, bool fileContents)
    {
        EXPECT_EQ(got.method, oracle.method);
        EXPECT_EQ(got.target, oracle.target);
        const std::string ownHost = server_.url("/").substr(7, server_.url("/").size() - 8);
        const auto mattering = [&](const LocalHTTPServer::Request& request) {
            // What each client adds on its own; a Host the command gives matters.
            const std::set<std::string> own { "user-agent", "accept-encoding", "accept-language", "connection",
                "content-length", "expect", "sec-fetch-mode" };
            std::map<std::string, std::string> out;
            for (const auto& [name, value] : request.headers) {
                const std::string lower = text::lowercased(name);
                // Matches the Accept values that curl and HTTPie send unasked. Any other Accept
                // value stays in the comparison.
                const bool defaultAccept
                    = lower == "accept" && (value == "*/*" || value == "application/json, */*;q=0.5");
                if (own.contains(lower) || defaultAccept || (lower == "host" && value == ownHost))
                    continue;
                // A header sent more than once is joined with commas in order of arrival, so
                // repeating it and sending one combined line compare as equal.
                out[lower] = out.contains(lower) ? out[lower] + ", " + value : value;
            }
            return out;
        };
        auto want = mattering(oracle);
        auto sent = mattering(got);
        const std::string wantType = want.contains("content-type") ? want["content-type"] : "";
        const std::string sentType = sent.contains("content-type") ? sent["content-type"] : "";
        if (wantType.starts_with("multipart/")) {
            // headerValue leaves out the boundary, so this compares the multipart type and its
            // other parameters, such as one the user typed.
            EXPECT_EQ(headerValue(sentType), headerValue(wantType));
            auto wantParts = multipartParts(oracle.body, wantType);
            auto sentParts = multipartParts(got.body, sentType);
            for (auto* parts : { &wantParts, &sentParts }) {
                for (Part& part : *parts) {
                    // Cleared on both sides, so the parts still have to agree in number, order,
                    // disposition and type.
                    if (!fileContents && part.disposition.parameters.contains("filename"))
                        part.content.clear();
                }
            }
            EXPECT_EQ(sentParts, wantParts);
            // The raw values contain each client's own boundary and would never match in the map
            // comparison at the end; they have been compared above.
            want.erase("content-type");
            sent.erase("content-type");
        } else {
            EXPECT_EQ(got.body, oracle.body);
        }
        // Compares whole maps, so a header that our side adds fails just as one that it loses.
        EXPECT_EQ(sent, want);
    }

    testing::TempDir dir_;
    SendContext context_;
    std::string python_;
    testing::RecordingServer server_;
    HTTPClient client_;
};

// For each command, curl's own request is recorded first as the reference. The command is then
// parsed, prepared and sent by our client, and finally each copy is generated from the same
// prepared request and run. All of them are measured against curl's request, not against each
// other.
TEST_F(CurlOracle, PastedCommandsAndTheirCopiesSendWhatCurlSends)
{
    ASSERT_FALSE(python_.empty()) << "python3 with requests is missing: scripts/setup.sh installs it";
    // Expectations are not written out, as curl supplies them at run time. For example, -T with a
    // URL ending in a slash makes curl append the file's name, so the target becomes /dir/file.txt
    // and our reader has to do likewise.
    const std::vector<Case> cases = {
        { "HEAD is copied as --head", "curl -I URL/head" },
        { "a typed form body goes byte for byte", "curl -d 'user=j%F6rg&item[]=2' -d 'remember the milk' URL/form" },
        { "JSON as typed", "curl -H 'Content-Type: application/json' --data-raw '{\"b\": 2,\"a\":[1, 2]}' URL/json" },
        { "-d @file without line breaks", "curl -d @form.txt URL/file" },
        { "a form type keeps its parameters",
            "curl -H 'Content-Type: application/x-www-form-urlencoded; charset=UTF-8' -d a=1 URL/charset" },
        { "no Content-Type without a body", "curl -X POST URL/empty" },
        { "a range", "curl -r 0-99 URL/range" },
        { "the user's multipart type",
            "curl -H 'Content-Type: multipart/related' -F 'a=1' -F 'f=@test/file.txt' URL/related" },
        { "a file part read from its folder, parts in order", "curl -F a=1 -F 'f=@test/file.txt' -F b=2 URL/parts" },
        { "a text part's type", "curl -F 'meta={\"a\":1};type=application/json' URL/typed",
            { "javascript", "httpie" } },
        { "no Content-Type when the request has none", "curl -T test/file.txt URL/dir/" },
        { "fetch sends no body with GET, nor a Host", "curl -X GET -H 'Host: api.test' -d q=1 URL/search",
            { "javascript" } },
        { "an unquoted filename in a raw multipart body",
            "curl -H 'Content-Type: multipart/form-data; boundary=XyZ' --data-binary $'--XyZ\\r\\n"
            "Content-Disposition: form-data; name=\"up\"; filename=up.txt\\r\\nContent-Type: text/plain\\r\\n\\r\\n"
            "hello\\n\\r\\n--XyZ--\\r\\n' URL/raw" },
    };
    const std::string root = server_.url("/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The root loses its final slash because the commands write URL/path. Each occurrence of
        // URL is replaced, so a command can't use these capitals for anything else.
        const std::string command = text::replacingAll(c.command, "URL", root.substr(0, root.size() - 1));
        // The options that quiet curl go only to this run; our parser gets the command as a user
        // would paste it.
        const LocalHTTPServer::Request oracle = run(command + " -s -o /dev/null", "curl itself");

        const PreparedRequest prepared = RequestBuilder::prepare(Curl::parse(command), APICollection(), context_);
        client_.send(prepared);
        const auto ours = server_.takeReceived();
        // ASSERT is needed here, since front() below must not be called on an empty list.
        ASSERT_EQ(ours.size(), 1u);
        {
            SCOPED_TRACE("our send");
            expectSame(oracle, ours.front(), true);
        }
        for (const auto& [name, script] : copies()) {
            if (c.cannot.contains(name))
                continue;
            SCOPED_TRACE(name + " copy");
            // The JavaScript copy leaves a file's bytes for the user to fill in.
            expectSame(oracle, run(script(prepared), name), name != "javascript");
        }
    }
}

} // namespace
} // namespace vellumbry
