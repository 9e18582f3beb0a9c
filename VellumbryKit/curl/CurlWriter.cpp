#include "base/UTF8.h"
#include "curl/CurlWriter.h"

#include "building/TextRules.h"

#include <algorithm>
#include <vector>

namespace vellumbry::Curl {

namespace {

// Shell-safe without quotes: letters, digits, "-", "_" and ".".
bool isPlainWord(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.';
    });
}

// curl's -F syntax reads ";", "," and double quotes in a file name as its own: such a name
// goes in double quotes with \" and \\ escaped.
std::string formFileName(std::string_view name)
{
    if (name.find_first_of(";,\"\\ \t") == std::string_view::npos)
        return std::string(name);
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void addBody(std::vector<std::string>& parts, const PreparedRequest& request, const Snippet::SecretMap& secrets)
{
    const std::string& body = *request.body;
    const Header* contentType = Snippet::firstHeader(request.headers, "Content-Type");
    if (contentType && text::lowercased(contentType->value).starts_with("multipart/form-data")) {
        // curl writes its own multipart Content-Type with its own boundary.
        std::erase_if(parts, [](const std::string& part) {
            return text::lowercased(part).starts_with("--header 'content-type: multipart");
        });
        const auto fields = Snippet::fields(Snippet::multipartText(body), Snippet::boundary(contentType->value));
        for (const Snippet::Field& field : fields) {
            const std::string name = Snippet::restoreSecrets(field.name, secrets);
            if (field.filename) {
                const std::string file = Snippet::restoreSecrets(*field.filename, secrets);
                parts.push_back("--form " + shellQuoted(name + "=@" + formFileName(file)));
            } else {
                // --form-string: curl would read a file for a value starting with "@" or "<".
                const std::string value = Snippet::restoreSecrets(field.value, secrets);
                parts.push_back("--form-string " + shellQuoted(name + "=" + value));
            }
        }
        return;
    }
    if (isValidUTF8(body) && Snippet::isTextBody(body)) {
        parts.push_back("--data-raw " + shellQuoted(Snippet::restoreSecrets(body, secrets)));
        return;
    }
    parts.push_back("--data-binary @body.bin");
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
    if (request.method != "GET" || hasBody)
        parts.push_back("--request " + shellMethod(restore(request.method)));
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
    if (request.body && !request.body->empty())
        addBody(parts, request, secrets);

    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += lineSeparator;
        out += parts[i];
    }
    return out;
}

}  // namespace vellumbry::Curl
