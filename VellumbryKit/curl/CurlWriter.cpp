#include "base/UTF8.h"
#include "curl/CurlWriter.h"

#include "building/TextRules.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vellumbry::Curl {

namespace {

// How many redirects curl follows with --location alone.
constexpr int curlRedirectLimit = 50;

// Shell-safe without quotes: letters, digits, "-", "_" and ".".
bool isPlainWord(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.';
    });
}

// A value of curl's -F syntax in double quotes, with \" and \\ escaped: curl reads ";", ","
// and a leading "@" or "<" of a bare value as its own.
std::string formQuoted(std::string_view value)
{
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A file name or path of the -F syntax: bare when curl reads it so.
std::string formFileName(std::string_view name)
{
    return name.find_first_of(";,\"\\ \t") == std::string_view::npos ? std::string(name) : formQuoted(name);
}

// curl's type= takes a bare type/subtype only; a type with parameters goes as a part header.
std::string formTypeAttribute(std::string_view type)
{
    const std::size_t slash = type.find('/');
    const bool bare = slash != std::string_view::npos && slash > 0 && slash + 1 < type.size()
        && type.find_first_of(";,\" \t\r\n/\\", slash + 1) == std::string_view::npos
        && type.find_first_of(" \t", 0) == std::string_view::npos;
    if (bare)
        return ";type=" + std::string(type);
    return ";headers=" + formQuoted("Content-Type: " + std::string(type));
}

// One -F part: a file part reads the file the request read; a text part with a type is quoted
// so that its value is never read as a file name.
std::string formPart(const Snippet::Field& field)
{
    if (!field.filename) {
        if (!field.contentType)
            return "--form-string " + shellQuoted(field.name + "=" + field.value);
        return "--form "
            + shellQuoted(field.name + "=" + formQuoted(field.value) + formTypeAttribute(*field.contentType));
    }
    // "@-" would read standard input.
    const std::string file = field.file() == "-" ? "./-" : field.file();
    std::string argument = field.name + "=@" + formFileName(file);
    if (file.substr(file.rfind('/') + 1) != *field.filename)
        argument += ";filename=" + formFileName(*field.filename);
    if (field.contentType)
        argument += formTypeAttribute(*field.contentType);
    return "--form " + shellQuoted(argument);
}

// Writes the body's options: true when one of them makes curl post the body on its own (a
// --data or --form option).
bool addBody(std::vector<std::string>& parts, const PreparedRequest& request, const Snippet::SecretMap& secrets)
{
    const std::string& body = *request.body;
    const Header* contentType = Snippet::firstHeader(request.headers, "Content-Type");
    if (contentType && text::lowercased(contentType->value).starts_with("multipart/form-data")) {
        // curl writes its own multipart Content-Type with its own boundary.
        std::erase_if(parts, [](const std::string& part) {
            return text::lowercased(part).starts_with("--header 'content-type: multipart");
        });
        const Snippet::Parts restored = Snippet::restoringSecrets(Snippet::parts(request), secrets);
        for (const Snippet::Field& field : restored.body.fields)
            parts.push_back(formPart(field));
        return !restored.body.fields.empty();
    }
    // curl would type the body as a form.
    if (!contentType)
        parts.push_back("--header 'Content-Type:'");
    // --data reads a file without its line breaks, --data-binary reads it as it is.
    if (request.bodyFile) {
        parts.push_back((request.bodyFile->stripsLineBreaks ? "--data " : "--data-binary ")
            + shellQuoted("@" + Snippet::restoreSecrets(request.bodyFile->path, secrets)));
        return true;
    }
    if (isValidUTF8(body) && Snippet::isTextBody(body)) {
        parts.push_back("--data-raw " + shellQuoted(Snippet::restoreSecrets(body, secrets)));
        return true;
    }
    parts.push_back("--data-binary @body.bin");
    return true;
}

}  // namespace

std::string shellQuoted(std::string_view text)
{
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string shellMethod(std::string_view method)
{
    return isPlainWord(method) ? std::string(method) : shellQuoted(method);
}

std::string command(const PreparedRequest& request, const Snippet::SecretMap& secrets)
{
    const auto restore = [&](std::string_view text) { return Snippet::restoreSecrets(text, secrets); };
    std::vector<std::string> parts { "curl" };
    const bool hasBody = request.body.has_value();
    // With --request HEAD curl would wait for a body that never comes. The HTTP client sends
    // no body with a HEAD, and curl refuses --head with data, so none is written.
    const bool head = request.method == "HEAD";
    // Where the method stands: the body takes out only headers, which come after it.
    std::optional<std::size_t> methodPart;
    if (head) {
        parts.push_back("--head");
    } else if (request.method != "GET" || hasBody) {
        methodPart = parts.size();
        parts.push_back("--request " + shellMethod(restore(request.method)));
    }
    const std::vector<std::string> originOnly = Snippet::originOnlyHeaders(request);
    if (Snippet::followsRedirects(request) && originOnly.empty()) {
        parts.push_back(request.maxRedirects == curlRedirectLimit
                ? std::string("--location")
                : "--location --max-redirs " + std::to_string(request.maxRedirects));
    }
    const std::string url = restore(request.url);
    // curl would read brackets and braces in a URL as its own globbing patterns.
    if (url.find_first_of("[]{}") != std::string::npos)
        parts.push_back("--globoff");
    parts.push_back("--url " + shellQuoted(url));

    for (const Header& header : request.headers) {
        if (Snippet::isDefaultHeader(header))
            continue;
        if (!secrets.empty() && headerNameEquals(header.name, "Authorization")) {
            if (const auto credentials = Snippet::basicAuthorization(header.value)) {
                const std::string decoded = credentials->user + ":" + credentials->password;
                const bool holdsPlaceholder = std::any_of(secrets.begin(), secrets.end(),
                    [&](const auto& entry) { return decoded.find(entry.first) != std::string::npos; });
                if (holdsPlaceholder) {
                    parts.push_back("--user " + shellQuoted(restore(decoded)));
                    continue;
                }
            }
        }
        // curl leaves out a header written "Name:" with nothing after it; "Name;" sends it empty.
        const std::string line = header.value.empty() ? restore(header.name) + ";"
                                                      : restore(header.name) + ": " + restore(header.value);
        parts.push_back("--header " + shellQuoted(line));
    }
    if (request.digest) {
        parts.push_back(
            "--digest --user " + shellQuoted(restore(request.digest->user + ":" + request.digest->password)));
    }
    const bool posted = request.body && !request.body->empty() && !head && addBody(parts, request, secrets);
    // curl posts a body on its own, and then turns the POST into a GET after a 301, 302 or 303
    // as the request does; with --request POST written it would stay a POST on every hop.
    if (request.method == "POST" && posted && methodPart)
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(*methodPart));

    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += lineSeparator;
        out += parts[i];
    }
    if (Snippet::followsRedirects(request) && !originOnly.empty())
        out += "\n# " + restore(Snippet::originOnlyNote(originOnly));
    return out;
}

}  // namespace vellumbry::Curl
