// curl itself is the reference for the reader: each command is sent by curl to a local server,
// and the request our reader makes of the same text, prepared by the builder, must reach the
// server the same way (method, target, headers, body).
#include "curl/CurlReader.h"
#include "curl/CurlWriter.h"

#include "building/BuildError.h"
#include "building/RequestBuilder.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "model/APICollection.h"
#include "support/LocalHTTPServer.h"
#include "support/RecordingServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;

// Holds one multipart section cut down to what both senders must agree on. The empty optional
// separates a plain field from a file part, and the defaulted equality lets whole vectors of parts
// be compared in order.
struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::string content;
    friend bool operator==(const FormPart&, const FormPart&) = default;
};

// Each sender picks its own boundary, so multipart bodies can't be compared byte for byte; they
// are split by their own boundary instead. Everything after "boundary=" is taken as the boundary,
// so it must be unquoted and the last parameter.
std::vector<FormPart> formParts(std::string_view body, std::string_view contentType)
{
    const std::size_t at = contentType.find("boundary=");
    const std::string delimiter = "--" + std::string(contentType.substr(at + 9));
    std::vector<FormPart> parts;
    for (std::size_t start = body.find(delimiter); start != std::string_view::npos;) {
        // The closing delimiter begins with the same text as the others, so it ends the last part.
        // The round that starts on it finds no further delimiter and leaves the loop.
        const std::size_t next = body.find("\r\n" + delimiter, start + delimiter.size());
        if (next == std::string_view::npos)
            break;
        // The 2 skips the line break after the delimiter. With "--b" at 0 and the next match at
        // 50, the section starts at 5 and is 45 long.
        const std::string_view section = body.substr(start + delimiter.size() + 2, next - start - delimiter.size() - 2);
        const std::string_view head = section.substr(0, section.find("\r\n\r\n"));
        const auto quoted = [&](std::string_view marker) -> std::optional<std::string> {
            const std::size_t found = head.find(marker);
            if (found == std::string_view::npos)
                return std::nullopt;
            const std::string_view rest = head.substr(found + marker.size());
            return std::string(rest.substr(0, rest.find('"')));
        };
        // The space before name matters: without it the marker would also match inside
        // filename="...". The 4 skips the blank line between the part's headers and its content.
        parts.push_back({ quoted(" name=\"").value_or(""), quoted("filename=\""),
            std::string(section.substr(head.size() + 4)) });
        // The match began at the line break, so 2 more puts start on the delimiter itself, as the
        // next round expects.
        start = next + 2;
    }
    return parts;
}

// GoogleTest builds a new fixture for each test, so the folder, the context and the recorded
// requests don't carry over from one test to the next.
class CurlReaderPeer : public ::testing::Test {
protected:
    // The builder's root is the folder curl is run in, so a relative name such as up.txt means the
    // same file to both. The temporary stream closes at the end of its statement, so the content
    // is on disk before it is read.
    CurlReaderPeer()
    {
        std::ofstream(dir_ / "up.txt") << "file content\n";
        context_.root = dir_.path();
    }

    // The final slash of the server's address is cut because the commands write their own, as in
    // URL/form. Capital URL is the placeholder, so a command can't use it for anything else.
    std::string withServer(std::string command) const
    {
        const std::string root = server_.url("/");
        return text::replacingAll(command, "URL", root.substr(0, root.size() - 1));
    }

    // Writing the command to a script lets bash read its quoting, $'...' included, without a
    // second layer of escapes. Standard input is /dev/null, so a command can't wait for typing.
    LocalHTTPServer::Request sendWithCurl(const std::string& command)
    {
        std::ofstream(dir_ / "run.sh") << command << " -s -o /dev/null\n";
        const std::string run = "cd '" + dir_.path().string() + "' && bash run.sh </dev/null";
        EXPECT_EQ(std::system(run.c_str()), 0) << command;
        const auto received = server_.takeReceived();
        EXPECT_EQ(received.size(), 1u) << command;
        // The checks above don't stop the test, so an empty list must not reach back(); a blank
        // request then fails the comparison instead.
        return received.empty() ? LocalHTTPServer::Request {} : received.back();
    }

    // Reads context_ at the time of the call, so a test sets secrets or picked files before it
    // prepares.
    PreparedRequest prepared(const std::string& command) const
    {
        return RequestBuilder::prepare(Curl::parse(command), APICollection(), context_);
    }

    static void expectSame(const LocalHTTPServer::Request& fromCurl, const PreparedRequest& ours)
    {
        EXPECT_EQ(ours.method, fromCurl.method);
        // A fragment never leaves the client.
        const std::string url = ours.url.substr(0, ours.url.find('#'));
        EXPECT_EQ(url.substr(url.find('/', url.find("://") + 3)), fromCurl.target);

        // Names are lowercased and repeated headers joined with ", ", so the order of different
        // headers doesn't count, but that of repeats does. Inside the lambda fromCurl is a flag,
        // not the request.
        const auto headerMap = [](const auto& headers, bool fromCurl) {
            std::map<std::string, std::string> out;
            for (const auto& header : headers) {
                const std::string name = text::lowercased(header.first);
                const std::string& value = header.second;
                // Each client negotiates compression on its own.
                const bool clientOwn = name == "host" || name == "content-length" || name == "expect" ||
                    name == "accept-encoding" ||
                    (name == "user-agent" && (fromCurl ? value.starts_with("curl/") : value == "Vellumbry/1.0")) ||
                    (name == "accept" && value == "*/*");
                if (!clientOwn)
                    out[name] = out.count(name) ? out[name] + ", " + value : value;
            }
            return out;
        };
        std::vector<std::pair<std::string, std::string>> ourHeaders;
        for (const Header& header : ours.headers)
            ourHeaders.emplace_back(header.name, header.value);
        auto ourMap = headerMap(ourHeaders, false);
        auto curlMap = headerMap(fromCurl.headers, true);
        // What curl sent decides how the bodies are compared. Without a Content-Type this is
        // empty, and the last branch asks for equal bytes.
        const std::string contentType = curlMap.count("content-type") ? curlMap["content-type"] : "";
        if (contentType.starts_with("multipart/form-data")) {
            EXPECT_TRUE(ourMap["content-type"].starts_with("multipart/form-data"));
            EXPECT_EQ(formParts(ours.body.value_or(""), ourMap["content-type"]), formParts(fromCurl.body, contentType));
            // The two types differ in their boundary, so they are removed before the maps are
            // compared, but only after formParts has read them.
            ourMap.erase("content-type");
            curlMap.erase("content-type");
        } else if (contentType.find("json") != std::string::npos) {
            EXPECT_EQ(Tree::parseJSON(ours.body.value_or("")), Tree::parseJSON(fromCurl.body));
        } else if (contentType.find("x-www-form-urlencoded") != std::string::npos) {
            EXPECT_EQ(URLText::queryItems(ours.body.value_or("")), URLText::queryItems(fromCurl.body));
        } else {
            EXPECT_EQ(ours.body.value_or(""), fromCurl.body);
        }
        EXPECT_EQ(ourMap, curlMap);
    }

    testing::TempDir dir_;
    SendContext context_;

private:
    testing::RecordingServer server_;
};

TEST_F(CurlReaderPeer, ReaderAndBuilderSendWhatCurlSends)
{
    // The two sides are compared with each other, so a new command needs no expected result here.
    // For example, -G with a=1 and b=2 must reach the server as /get?z=0&a=1&b=2 from both.
    const std::vector<std::string> commands = {
        "curl 'URL/p?x=1&y=a%20b' -H 'X-A: 1' -H 'X-Empty;' -H 'X-B:  two words '",
        "curl -d a=1 -d 'b=2+3' -d 'c=%26' URL/form",
        "curl --data-urlencode 'q=a b&c' --data-urlencode '=x y' URL/enc",
        "curl -G -d a=1 -d b=2 'URL/get?z=0#frag'",
        "curl --url-query 'b=x y' --url-query c=1 'URL/query?z=0'",
        "curl -X PUT -H 'Content-Type: text/plain' --data-binary $'line one\\nline two' URL/text",
        "curl -H 'Content-Type: application/xml' -d '<a>1</a>' URL/xml",
        "curl --json '{\"a\":[1,2],\"b\":\"c\"}' URL/json",
        "curl -d '{\"a\":1}' -H 'Content-Type: application/json' URL/json2",
        "curl -u 'al:p:w' URL/basic",
        "curl --oauth2-bearer tok URL/bearer1",
        "curl -H 'Authorization: Bearer tok' URL/bearer2",
        "curl -b 'a=1; b=2' -A 'agent/1' -e 'http://ref/' URL/hdr",
        "curl -F 'a=1' -F 'b=\"x;y\"' -F 'f=@up.txt;type=text/plain' URL/multi",
        "curl -F 'note=<up.txt' URL/multi-text",
        "curl -T up.txt URL/dir/",
        "curl -I URL/head",
        "curl -XDELETE URL/items/7",
        "curl -sSL --compressed --max-time 5 -o out.json --retry 2 URL/flags",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::string text = withServer(command);
        const LocalHTTPServer::Request fromCurl = sendWithCurl(text);
        expectSame(fromCurl, prepared(text));
    }
}

TEST_F(CurlReaderPeer, PastedFilePathsFollowTheBuildersRuleOnPickedFiles)
{
    // A pasted command names files; the request keeps the paths, and the builder reads a path
    // outside the collection folder only when the user picked that file.
    for (const std::string command : { "curl -d @/etc/hostname URL", "curl -T /etc/hostname URL/",
             "curl -F 'f=@/etc/hostname' URL", "curl --json @../outside.json URL" }) {
        const std::string text = withServer(command);
        try {
            prepared(text);
            ADD_FAILURE() << command << " read a file the user did not pick";
        } catch (const BuildError& error) {
            // An absolute path shows as "@/" or " /" in the command and must be refused as not
            // chosen. Only @../outside.json has neither, and it must be refused for leaving the
            // collection.
            const bool outside = command.find("@/") != std::string::npos || command.find(" /") != std::string::npos;
            EXPECT_EQ(error.kind(), outside ? BuildError::Kind::unchosenFile : BuildError::Kind::leavesCollection)
                << command;
        }
    }
    context_.pickedFiles.insert("/etc/hostname");
    // The file's text depends on the machine, so only the presence of a body is checked.
    EXPECT_TRUE(prepared(withServer("curl -d @/etc/hostname URL")).body.has_value());
    // up.txt lies in the root and needs no picking. -d drops its line break, while --data-binary
    // keeps it.
    EXPECT_EQ(prepared(withServer("curl -d @up.txt URL")).body, "file content");
    EXPECT_EQ(prepared(withServer("curl --data-binary @up.txt URL")).body, "file content\n");
}

TEST_F(CurlReaderPeer, CopiedCommandsKeepKeyringSecretsAsReferences)
{
    context_.secrets = { { "token", "s3cret-token" }, { "pw", "s3cret-pw" } };
    context_.environment = { { "env", "prod" }, { "key", "s3cret-key" } };
    // token and pw are secrets already; key is an ordinary variable that counts as one because it
    // is named here. env is not named, so its value prod may appear in the copied command.
    const auto secrets = Snippet::maskSecrets(context_, { "key" });
    const auto copied = [&](const std::string& command) {
        return Curl::command(RequestBuilder::prepare(Curl::parse(command), APICollection(), context_), secrets);
    };
    // The reader turns the Bearer header into the request's auth, which is why Authorization is
    // expected after X-Key although it was typed first.
    const std::string bearer = copied("curl -H 'Authorization: Bearer {{token}}' -H 'X-Key: {{key}}' https://h/{{env}}");
    EXPECT_EQ(bearer,
        "curl \\\n  --location --max-redirs 5 \\\n  --url 'https://h/prod' \\\n  --header 'X-Key: {{key}}' \\\n"
        "  --header 'Authorization: Bearer {{token}}'");
    const std::string basic = copied("curl -u 'al:{{pw}}' https://h/");
    EXPECT_EQ(basic, "curl \\\n  --location --max-redirs 5 \\\n  --url 'https://h/' \\\n  --user 'al:{{pw}}'");
    // Neither a secret's value nor the VBSECRET marker may remain. This runs even when a
    // comparison above has failed, so a leak is reported by itself.
    for (const std::string& command : { bearer, basic }) {
        EXPECT_EQ(command.find("s3cret"), std::string::npos);
        EXPECT_EQ(command.find("VBSECRET"), std::string::npos);
    }
}

}  // namespace
}  // namespace vellumbry
