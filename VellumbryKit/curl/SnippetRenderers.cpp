/*
 * Writes a request as runnable Swift, Python, JavaScript or an HTTPie command. code turns the
 * request into Parts, restores the secret references and hands the result to one renderer, so
 * renderers quote text that is already final. Each renderer collects lines, arguments or words and
 * joins them at the end, leaving out what its tool does by default. Where a tool can't do what the
 * request does, the copy says so in a comment. The literal and comment helpers keep the request's
 * text from ending the string or comment it stands in.
 */
#include "curl/SnippetRenderers.h"

#include "base/ASCIIText.h"
#include "building/TextRules.h"
#include "curl/CurlWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vellumbry::Snippet {

namespace {

// The redirect limits of the peers when the code sets none: requests, the fetch standard, and
// HTTPie's count of responses.
constexpr int pythonRedirectLimit = 30;
// Needed only to decide whether the snippet mentions a different limit, because fetch has no
// option to set one.
constexpr int fetchRedirectLimit = 20;
// Compared with maxRedirects + 1, so a request that allows 29 redirects needs no option.
constexpr int httpieRedirectCount = 30;

std::string joined(const std::vector<std::string>& lines, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += separator;
        out += lines[i];
    }
    return out;
}

constexpr char hexDigits[] = "0123456789abcdef";

// A string literal in double quotes; `controlEscape` writes the other control characters.
template <typename Escape> std::string quoted(std::string_view text, Escape controlEscape)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // The comparison uses the unsigned byte: where char is signed, 0xC3 would count as
            // negative and be escaped. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
            // readable.
            if (byte < 0x20 || byte == 0x7F)
                controlEscape(out, byte);
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

bool sameNameEarlier(const std::vector<Header>& headers, std::size_t index)
{
    // Looks only before index, so the first of several equal names gives false and the later ones
    // give true.
    for (std::size_t i = 0; i < index; ++i) {
        if (headerNameEquals(headers[i].name, headers[index].name))
            return true;
    }
    return false;
}

std::string credentialsText(const Curl::UserPassword& credentials)
{
    return credentials.user + ":" + credentials.password;
}

// A comment must not be closed by the text it shows.
std::string commentText(std::string_view text) { return text::replacingAll(text, "*/", "*\\/"); }

// A line comment ends at a line break: the text shown has its breaks as escapes.
std::string commentLine(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

bool hasHeader(const Parts& parts, std::string_view name)
{
    return std::any_of(parts.headers.begin(), parts.headers.end(),
        [&](const Header& header) { return headerNameEquals(header.name, name); });
}

bool hasContentType(const Parts& parts)
{
    return hasHeader(parts, "Content-Type");
}

// Headers that fetch sets itself or refuses, in browsers and in Node alike.
bool isFetchOwnHeader(std::string_view name)
{
    for (const std::string_view own :
        { "Host", "Connection", "Content-Length", "Keep-Alive", "Transfer-Encoding", "Upgrade", "Expect" }) {
        if (headerNameEquals(name, own))
            return true;
    }
    return false;
}

bool isPythonShorthand(std::string_view method)
{
    // Compared with case, so "get" isn't taken as a shorthand and is passed to request(...) as it
    // is spelled.
    for (const std::string_view known : { "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS" }) {
        if (method == known)
            return true;
    }
    return false;
}

// HTTPie reads ":", "=", "@" and ";" in a request item as separators unless a backslash
// precedes them.
std::string httpieItemText(std::string_view text)
{
    // Must run before the separator is added and before shell quoting: the name "a:b" becomes
    // "a\:b", and the separator put after it then stays the only bare one.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ':' || c == '=' || c == '@' || c == ';')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string swiftQuoted(std::string_view text)
{
    return quoted(text, [](std::string& out, unsigned char byte) {
        out += "\\u{";
        if (byte >= 16)
            out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0x0F]);
        out += "}";
    });
}

std::string doubleQuoted(std::string_view text)
{
    // Python and JavaScript both want exactly two digits after \x, so the leading zero is written:
    // byte 0x07 gives \x07.
    return quoted(text, [](std::string& out, unsigned char byte) {
        out += "\\x";
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0x0F]);
    });
}

bool hasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab and line feed are allowed because they can stand as they are in a literal of several
        // lines.
        return byte < 0x20 && c != '\t' && c != '\n';
    });
}

std::string swiftTextLiteral(std::string_view text)
{
    // Text on one line reads best in plain quotes, and carriage returns and control characters
    // need the escapes that only the quoted form writes.
    if (text.find('\n') == std::string_view::npos || text.find('\r') != std::string_view::npos ||
        hasControlCharacters(text))
        return swiftQuoted(text);
    // A raw string ends at """ followed by its number of "#" and interpolates at \ followed
    // by them: take one "#" more than any such run in the text.
    std::string hashes = "#";
    // For a text holding \# the first pass finds a match and tries "##"; if \## is not in the
    // text, two signs are enough. The text is finite, so the loop ends.
    while (text.find("\"\"\"" + hashes) != std::string_view::npos || text.find("\\" + hashes) != std::string_view::npos)
        hashes += '#';
    // The line breaks next to the delimiters aren't part of the string. The closing delimiter
    // stands at the start of its line, so Swift strips no indentation from the text.
    return hashes + "\"\"\"\n" + std::string(text) + "\n\"\"\"" + hashes;
}

std::string pythonTextLiteral(std::string_view text)
{
    // Nothing is escaped inside the triple quotes, so any text that would need it goes to
    // doubleQuoted. That includes a final quote, which would run into the closing three and end
    // the string one character early.
    const bool tripleQuotable = text.find('\n') != std::string_view::npos &&
        text.find("\"\"\"") == std::string_view::npos && text.find('\\') == std::string_view::npos &&
        !text.ends_with('"') && text.find('\r') == std::string_view::npos && !hasControlCharacters(text);
    if (!tripleQuotable)
        return doubleQuoted(text);
    return "\"\"\"" + std::string(text) + "\"\"\"";
}

std::string javaScriptTextLiteral(std::string_view text)
{
    // A template literal reads a carriage return, alone or before a line feed, as a line feed, so
    // such text is written with escapes instead.
    if (text.find('\n') == std::string_view::npos || text.find('\r') != std::string_view::npos ||
        hasControlCharacters(text))
        return doubleQuoted(text);
    // Backslashes come first. Done later, this step would double the backslash just added before a
    // backtick, and the backtick would close the literal.
    std::string escaped = text::replacingAll(text, "\\", "\\\\");
    escaped = text::replacingAll(escaped, "`", "\\`");
    escaped = text::replacingAll(escaped, "${", "\\${");
    return "`" + escaped + "`";
}

std::string numberText(double value)
{
    // Whole numbers are written without a fraction, 30.0 as "30". The bounds are those of a 64-bit
    // integer, the upper one excluded since 2^63 doesn't fit, because casting a value outside them
    // is undefined.
    if (std::isfinite(value) && value == std::round(value) && value >= -9.223372036854775808e18 &&
        value < 9.223372036854775808e18)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    // Gives the shortest text that reads back as the same number, 2.5 as "2.5", whatever the
    // locale. It writes no terminating zero, so the string is cut at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string swiftCode(const Parts& parts)
{
    std::vector<std::string> lines { "import Foundation", "",
        "var request = URLRequest(url: URL(string: " + swiftQuoted(parts.url) + ")!)" };
    // URLRequest starts as a GET with a timeout of 60 seconds, so only other values are written.
    if (parts.method != "GET")
        lines.push_back("request.httpMethod = " + swiftQuoted(parts.method));
    if (parts.timeout != 60)
        lines.push_back("request.timeoutInterval = " + numberText(parts.timeout));
    for (std::size_t i = 0; i < parts.headers.size(); ++i) {
        const Header& header = parts.headers[i];
        // setValue replaces what an earlier line set for the same name, while addValue appends to
        // it. Using setValue throughout would lose all but the last of repeated headers.
        lines.push_back(std::string("request.") + (sameNameEarlier(parts.headers, i) ? "addValue" : "setValue") + "(" +
            swiftQuoted(header.value) + ", forHTTPHeaderField: " + swiftQuoted(header.name) + ")");
    }
    if (parts.basic) {
        // The Base64 is made when the snippet runs, so a {{name}} reference stays readable here
        // and can be filled in first.
        lines.push_back("request.setValue(\"Basic \" + Data(" + swiftQuoted(credentialsText(*parts.basic)) +
            ".utf8).base64EncodedString(), forHTTPHeaderField: \"Authorization\")");
    }
    if (parts.digest) {
        // swiftQuoted also escapes line breaks, which keeps the user name inside this one-line
        // comment.
        lines.push_back("// Digest auth (user " + swiftQuoted(parts.digest->user) +
            "): answer the challenge in a URLSessionTaskDelegate with URLCredential(user:password:persistence:).");
    }
    switch (parts.body.kind) {
    case Body::Kind::text:
        lines.push_back("request.httpBody = Data(" + swiftTextLiteral(parts.body.text) + ".utf8)");
        break;
    case Body::Kind::binary:
        // Bytes that aren't text can't be shown in a literal, so the copy reads them from a file
        // that its user has to supply.
        lines.push_back("request.httpBody = try Data(contentsOf: URL(fileURLWithPath: \"body.bin\"))");
        break;
    case Body::Kind::file:
        // Relies on Kind::file being set together with file, as Body::fromFile does. The filter
        // drops bytes 10 and 13, the line feed and the carriage return.
        lines.push_back("request.httpBody = try Data(contentsOf: URL(fileURLWithPath: " + swiftQuoted(parts.body.file->path)
            + "))" + (parts.body.file->stripsLineBreaks ? ".filter { $0 != 10 && $0 != 13 }" : ""));
        break;
    case Body::Kind::none:
        break;
    case Body::Kind::multipart:
        // The boundary is made when the snippet runs, and the Content-Type line below names it;
        // parts has removed the request's own.
        lines.push_back("let boundary = \"Boundary-\" + UUID().uuidString");
        lines.push_back("request.setValue(\"multipart/form-data; boundary=\" + boundary, forHTTPHeaderField: "
                        "\"Content-Type\")");
        lines.push_back("var body = Data()");
        for (const Field& field : parts.body.fields) {
            // A bare double quote would end the name parameter early. %22 is the spelling that
            // form senders use for it.
            const std::string name = text::replacingAll(field.name, "\"", "%22");
            // Opens three parentheses, which the ").utf8))" after each quoted head closes again.
            // The boundary is a variable of the snippet, so it has to stay outside the quoted
            // text.
            const std::string start = "body.append(Data((\"--\" + boundary + \"\\r\\n\" + ";
            // Starts with a line break because it continues the Content-Disposition line. Without
            // a type the blank line follows that line directly.
            const std::string type = field.contentType ? "\r\nContent-Type: " + *field.contentType : "";
            if (field.filename) {
                const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"; filename=\""
                    + *field.filename + "\"" + type + "\r\n\r\n";
                lines.push_back(start + swiftQuoted(head) + ").utf8))");
                lines.push_back(
                    "body.append(try Data(contentsOf: URL(fileURLWithPath: " + swiftQuoted(field.file()) + ")))");
                // The file's bytes are appended as they are, so the line break that must precede
                // the next boundary needs its own line.
                lines.push_back("body.append(Data(\"\\r\\n\".utf8))");
            } else {
                const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"" + type + "\r\n\r\n"
                    + field.value + "\r\n";
                lines.push_back(start + swiftQuoted(head) + ").utf8))");
            }
        }
        lines.push_back("body.append(Data((\"--\" + boundary + \"--\\r\\n\").utf8))");
        lines.push_back("request.httpBody = body");
        break;
    }
    // URLSession follows redirects unless a delegate stops it, and the snippet uses the shared
    // session without one, so the difference can only be described. The request's own refusal is
    // tested first; the origin-only reason applies just when the request would follow.
    if (!parts.followRedirects) {
        lines.push_back("// Vellumbry doesn't follow redirects for this request: return nil from "
                        "urlSession(_:task:willPerformHTTPRedirection:newRequest:) to do the same.");
    } else if (!parts.copyFollowsRedirects()) {
        lines.push_back("// " + commentLine(originOnlyNote(parts.originOnlyHeaders))
            + " Return nil from urlSession(_:task:willPerformHTTPRedirection:newRequest:) to do the same.");
    } else {
        lines.push_back("// Vellumbry follows at most " + std::to_string(parts.maxRedirects)
            + " redirects for this request: count them in "
              "urlSession(_:task:willPerformHTTPRedirection:newRequest:) to do the same.");
    }
    lines.push_back("");
    lines.push_back("let (data, response) = try await URLSession.shared.data(for: request)");
    lines.push_back("print((response as? HTTPURLResponse)?.statusCode ?? 0)");
    lines.push_back("print(String(decoding: data, as: UTF8.self))");
    return joined(lines, "\n");
}

std::string pythonCode(const Parts& parts)
{
    std::vector<std::string> lines { "import requests" };
    if (parts.digest)
        lines.push_back("from requests.auth import HTTPDigestAuth");
    lines.push_back("");
    lines.push_back("url = " + doubleQuoted(parts.url));
    // Grows along with lines: a line defines a variable and an argument passes it to the call. The
    // url must stay first, as it is passed by position.
    std::vector<std::string> arguments { "url" };

    if (!parts.headers.empty()) {
        std::vector<Header> merged;
        for (const Header& header : parts.headers) {
            // A Python dict holds one value for a key, so repeated headers are merged under the
            // first spelling: "X-A: 1" and "x-a: 2" become "X-A": "1, 2".
            const auto earlier = std::find_if(merged.begin(), merged.end(),
                [&](const Header& h) { return headerNameEquals(h.name, header.name); });
            if (earlier == merged.end())
                merged.push_back(header);
            else
                earlier->value += ", " + header.value;
        }
        lines.push_back("headers = {");
        for (const Header& header : merged)
            lines.push_back("    " + doubleQuoted(header.name) + ": " + doubleQuoted(header.value) + ",");
        lines.push_back("}");
        arguments.push_back("headers=headers");
    }

    switch (parts.body.kind) {
    case Body::Kind::text:
        lines.push_back("data = " + pythonTextLiteral(parts.body.text));
        // Encoding in the snippet fixes the bytes as UTF-8 instead of leaving the choice to the
        // HTTP library.
        arguments.push_back("data=data.encode(\"utf-8\")");
        break;
    case Body::Kind::multipart: {
        // One list keeps the parts in order; a text part is a file tuple without a file name,
        // which also keeps a form without files multipart.
        lines.push_back("files = [");
        for (const Field& field : parts.body.fields) {
            // The name sent and the file opened can differ: the first is the part's file name, the
            // second its path where that is known. A text part gives (None, "value").
            const std::string content = field.filename
                ? doubleQuoted(*field.filename) + ", open(" + doubleQuoted(field.file()) + ", \"rb\")"
                : "None, " + doubleQuoted(field.value);
            const std::string type = field.contentType ? ", " + doubleQuoted(*field.contentType) : "";
            lines.push_back("    (" + doubleQuoted(field.name) + ", (" + content + type + ")),");
        }
        lines.push_back("]");
        arguments.push_back("files=files");
        break;
    }
    case Body::Kind::binary:
        lines.push_back("data = open(\"body.bin\", \"rb\")");
        arguments.push_back("data=data");
        break;
    case Body::Kind::file:
        // The replacements work on bytes, as the file is opened in binary mode. Without them the
        // open file itself is passed, and requests reads it while sending.
        lines.push_back("data = open(" + doubleQuoted(parts.body.file->path) + ", \"rb\")"
            + (parts.body.file->stripsLineBreaks ? ".read().replace(b\"\\r\", b\"\").replace(b\"\\n\", b\"\")" : ""));
        arguments.push_back("data=data");
        break;
    case Body::Kind::none:
        break;
    }

    if (parts.basic) {
        // requests encodes the pair itself, so the user and password stay readable in the copy.
        arguments.push_back(
            "auth=(" + doubleQuoted(parts.basic->user) + ", " + doubleQuoted(parts.basic->password) + ")");
    }
    if (parts.digest) {
        arguments.push_back("auth=HTTPDigestAuth(" + doubleQuoted(parts.digest->user) + ", " +
            doubleQuoted(parts.digest->password) + ")");
    }
    if (!parts.copyFollowsRedirects())
        arguments.push_back("allow_redirects=False");
    // Written even for 60 seconds, because requests waits without limit when no timeout is given.
    arguments.push_back("timeout=" + numberText(parts.timeout));

    lines.push_back("");
    // Said only when the copy differs from the request. If the request itself follows nothing,
    // allow_redirects=False needs no explanation.
    if (parts.followRedirects && !parts.copyFollowsRedirects())
        lines.push_back("# " + commentLine(originOnlyNote(parts.originOnlyHeaders)));
    // A session is where requests keeps its redirect limit.
    const bool ownLimit = parts.copyFollowsRedirects() && parts.maxRedirects != pythonRedirectLimit;
    // A limit of 5 needs a session with max_redirects = 5; a limit of 30, or no following at all,
    // goes through the module's own functions.
    const std::string caller = ownLimit ? "session" : "requests";
    if (ownLimit) {
        lines.push_back("session = requests.Session()");
        lines.push_back("session.max_redirects = " + std::to_string(parts.maxRedirects));
    }
    // Both forms leave the parenthesis open for the joined arguments: "requests.get(" for a known
    // method, and `requests.request("PURGE", ` for others, where the method comes before the url.
    const std::string call = isPythonShorthand(parts.method) ? caller + "." + asciiLowercased(parts.method) + "("
                                                             : caller + ".request(" + doubleQuoted(parts.method) + ", ";
    lines.push_back("response = " + call + joined(arguments, ", ") + ")");
    lines.push_back("print(response.status_code)");
    lines.push_back("print(response.text)");
    return joined(lines, "\n");
}

std::string javaScriptCode(const Parts& parts)
{
    std::vector<std::string> options;
    if (parts.method != "GET")
        options.push_back("method: " + doubleQuoted(parts.method));
    // fetch throws on a GET or HEAD with a body, and on some headers: the snippet says what it
    // leaves out instead.
    std::vector<std::string> notes;
    const bool bodyLeftOut = parts.body.kind != Body::Kind::none && (parts.method == "GET" || parts.method == "HEAD");
    // fetch reads no file: a file of text goes as its text.
    const bool fileAsText = parts.body.kind == Body::Kind::file && !parts.body.text.empty();
    // From here on this kind decides, not parts.body.kind. A body that is left out wins over a
    // file's text, and a file without known text stays a file.
    const Body::Kind body = bodyLeftOut ? Body::Kind::none : fileAsText ? Body::Kind::text : parts.body.kind;
    if (bodyLeftOut) {
        notes.push_back(
            "// fetch sends no body with a " + parts.method + " request, so this one goes without the request's body.");
    }

    std::vector<Header> entries;  // values already written as JavaScript expressions
    std::vector<std::string> ownHeaders;
    for (const Header& header : parts.headers) {
        // Left-out names are collected for a note instead of being dropped silently.
        if (isFetchOwnHeader(header.name))
            ownHeaders.push_back(header.name);
        else
            entries.push_back({ header.name, doubleQuoted(header.value) });
    }
    if (!ownHeaders.empty()) {
        std::string names;
        for (const std::string& name : ownHeaders)
            names += (names.empty() ? "" : ", ") + commentLine(name);
        notes.push_back("// fetch won't send these headers, so they are left out: " + names + ".");
    }
    if (parts.basic)
        entries.push_back({ "Authorization", "\"Basic \" + btoa(" + doubleQuoted(credentialsText(*parts.basic)) + ")" });
    if (!entries.empty()) {
        // An object literal keeps one value for a key, so as soon as any name repeats, all entries
        // go to Headers as pairs, which it appends. The Authorization entry made from basic is
        // part of this check.
        bool repeated = false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            repeated = repeated || sameNameEarlier(entries, i);
        std::vector<std::string> written;
        for (const Header& entry : entries) {
            // Only the name is quoted here: the value is already an expression, and quoting it
            // again would turn the btoa call into plain text.
            written.push_back(repeated ? "    [" + doubleQuoted(entry.name) + ", " + entry.value + "],"
                                       : "    " + doubleQuoted(entry.name) + ": " + entry.value + ",");
        }
        options.push_back(repeated ? "headers: new Headers([\n" + joined(written, "\n") + "\n  ])"
                                   : "headers: {\n" + joined(written, "\n") + "\n  }");
    }
    switch (body) {
    case Body::Kind::text:
        // A string would go out as text/plain: bytes go with no Content-Type, as the request.
        options.push_back(hasContentType(parts)
                ? "body: " + javaScriptTextLiteral(parts.body.text)
                : "body: new TextEncoder().encode(" + javaScriptTextLiteral(parts.body.text) + ")");
        break;
    case Body::Kind::multipart:
        options.push_back("body: form");
        break;
    // Shorthand for the constant named body that is declared before the call further down.
    case Body::Kind::binary:
    case Body::Kind::file:
        options.push_back("body");
        break;
    case Body::Kind::none:
        break;
    }
    // Following is what fetch does by default, so only a refusal needs an option.
    if (!parts.copyFollowsRedirects())
        options.push_back("redirect: \"manual\"");
    if (parts.followRedirects && !parts.copyFollowsRedirects())
        notes.push_back("// " + commentLine(originOnlyNote(parts.originOnlyHeaders)));
    else if (parts.followRedirects && parts.maxRedirects != fetchRedirectLimit)
        notes.push_back("// fetch follows up to " + std::to_string(fetchRedirectLimit)
            + " redirects; Vellumbry stops after " + std::to_string(parts.maxRedirects) + " for this request.");

    // The options are complete by now; these lines hold what must stand before the call, first the
    // declarations that the options refer to and then the notes.
    std::vector<std::string> lines;
    if (body == Body::Kind::multipart) {
        lines.push_back("const form = new FormData();");
        for (const Field& field : parts.body.fields) {
            if (field.filename) {
                const std::string type
                    = field.contentType ? ", { type: " + doubleQuoted(*field.contentType) + " }" : "";
                lines.push_back("form.append(" + doubleQuoted(field.name) + ", new Blob([/* the bytes of "
                    + commentText(field.file()) + " */]" + type + "), " + doubleQuoted(*field.filename) + ");");
                continue;
            }
            if (field.contentType) {
                lines.push_back("// FormData gives a text field no type: \u201C" + commentLine(field.name)
                    + "\u201D goes without " + commentLine(*field.contentType) + ".");
            }
            lines.push_back("form.append(" + doubleQuoted(field.name) + ", " + doubleQuoted(field.value) + ");");
        }
    } else if (body == Body::Kind::binary) {
        lines.push_back("const body = new Blob([/* the bytes of body.bin */]);");
    } else if (body == Body::Kind::file) {
        const std::string without = parts.body.file->stripsLineBreaks ? ", without its line breaks" : "";
        lines.push_back("const body = new Blob([/* the bytes of " + commentText(parts.body.file->path) + without + " */]);");
    }
    if (parts.digest)
        lines.push_back("// Digest auth: fetch has no built-in support; answer the server's challenge yourself.");
    lines.insert(lines.end(), notes.begin(), notes.end());
    // The blank line separates the call from what precedes it; a snippet with nothing before the
    // call starts with the call.
    if (!lines.empty())
        lines.push_back("");
    // Without options the call takes the url alone, which avoids an empty object.
    if (options.empty()) {
        lines.push_back("const response = await fetch(" + doubleQuoted(parts.url) + ");");
    } else {
        lines.push_back("const response = await fetch(" + doubleQuoted(parts.url) + ", {");
        for (const std::string& option : options)
            lines.push_back("  " + option + ",");
        lines.push_back("});");
    }
    lines.push_back("console.log(response.status);");
    lines.push_back("console.log(await response.text());");
    return joined(lines, "\n");
}

std::string httpieCode(const Parts& parts)
{
    // Run from a script, a cron job or an editor, standard input is no terminal, and HTTPie would
    // read the request body from it: an empty one in place of the request's, or a refusal beside
    // --raw.
    std::vector<std::string> words { "http --ignore-stdin" };
    const bool follows = parts.copyFollowsRedirects();
    // HTTPie follows nothing unless asked, so a copy that doesn't follow needs no option. With a
    // limit of 5, the option below says 6.
    if (follows)
        words.push_back("--follow");
    // HTTPie stops at the response its count reaches, so it follows one redirect fewer than
    // the number it is given.
    if (follows && parts.maxRedirects + 1 != httpieRedirectCount)
        words.push_back("--max-redirects " + std::to_string(parts.maxRedirects + 1));
    if (parts.timeout != 60)
        words.push_back("--timeout " + numberText(parts.timeout));
    // User and password are quoted together as a single shell word, so spaces or shell signs in
    // either can't split it.
    if (parts.basic)
        words.push_back("--auth " + Curl::shellQuoted(credentialsText(*parts.basic)));
    if (parts.digest)
        words.push_back("--auth-type digest --auth " + Curl::shellQuoted(credentialsText(*parts.digest)));
    // HTTPie sends a file as it is: one whose line breaks the request leaves out goes as its text.
    const bool fileAsText = parts.body.kind == Body::Kind::file && parts.body.file->stripsLineBreaks
        && !parts.body.text.empty();
    // A file whose line breaks are left out but whose text isn't known isn't sent this way; it
    // goes by its path below, with a note.
    if (parts.body.kind == Body::Kind::text || fileAsText)
        words.push_back("--raw " + Curl::shellQuoted(parts.body.text));
    else if (parts.body.kind == Body::Kind::multipart)
        words.push_back("--multipart");  // --form alone would send a form without files URL-encoded
    // HTTPie takes the options, then the method, the url and the request items in this order.
    // Without a method it would choose between GET and POST by whether data is sent.
    words.push_back(Curl::shellMethod(parts.method));
    words.push_back(Curl::shellQuoted(parts.url));
    for (const Header& header : parts.headers) {
        // "Name;" sends a header with an empty value, where "Name:" would remove it. The separator
        // is added after escaping, so the value "a:b" of X-T gives X-T:a\:b before shell quoting.
        words.push_back(Curl::shellQuoted(header.value.empty()
                ? httpieItemText(header.name) + ";"
                : httpieItemText(header.name) + ":" + httpieItemText(header.value)));
    }
    // HTTPie would type the body on its own, and ask for JSON; "Name:" removes a header.
    const bool raw = parts.body.kind == Body::Kind::text || parts.body.kind == Body::Kind::binary
        || parts.body.kind == Body::Kind::file;
    // Added only when the request has no such header, so that its own value is kept.
    if (raw && !hasContentType(parts))
        words.push_back("'Content-Type:'");
    if (raw && !hasHeader(parts, "Accept"))
        words.push_back("'Accept:*/*'");
    std::vector<std::string> notes;
    if (parts.followRedirects && !follows)
        notes.push_back("# " + commentLine(originOnlyNote(parts.originOnlyHeaders)));
    if (parts.body.kind == Body::Kind::multipart) {
        for (const Field& field : parts.body.fields) {
            if (field.filename) {
                const std::string type = field.contentType ? ";type=" + *field.contentType : "";
                // The "@" and ";type=" stay unescaped, because HTTPie has to read them as the
                // marks for a file and its type.
                words.push_back(
                    Curl::shellQuoted(httpieItemText(field.name) + "@" + httpieItemText(field.file()) + type));
                continue;
            }
            words.push_back(Curl::shellQuoted(httpieItemText(field.name) + "=" + httpieItemText(field.value)));
            if (field.contentType) {
                notes.push_back("# HTTPie gives a form field no type: \u201C" + commentLine(field.name)
                    + "\u201D goes without " + commentLine(*field.contentType) + ".");
            }
        }
    } else if (parts.body.kind == Body::Kind::binary) {
        words.push_back("@body.bin");
    } else if (parts.body.kind == Body::Kind::file && !fileAsText) {
        // The "@" is added after the path is escaped, so one in the path itself isn't read as a
        // separator.
        words.push_back(Curl::shellQuoted("@" + httpieItemText(parts.body.file->path)));
        if (parts.body.file->stripsLineBreaks)
            notes.push_back("# HTTPie sends the file as it is; Vellumbry leaves out its line breaks.");
    }
    // Notes come after the whole command: a "#" between its words would turn the rest of that line
    // into a comment.
    std::string command = joined(words, Curl::lineSeparator);
    for (const std::string& note : notes)
        command += "\n" + note;
    return command;
}

std::string code(const PreparedRequest& request, SnippetLanguage language, const SecretMap& secrets)
{
    // The request must have been prepared from the context that maskSecrets changed, and secrets
    // must be the map it returned then. With another map, placeholder words would stay in the copy
    // or turn into the wrong references.
    const Parts restored = restoringSecrets(parts(request), secrets);
    switch (language) {
    case SnippetLanguage::swift:
        return swiftCode(restored);
    case SnippetLanguage::python:
        return pythonCode(restored);
    case SnippetLanguage::javascript:
        return javaScriptCode(restored);
    case SnippetLanguage::httpie:
        return httpieCode(restored);
    }
    return {};
}

}  // namespace vellumbry::Snippet
