/*
 * Reads a prepared request into the neutral Parts that the copy writers share, while keeping
 * secret values out of it. maskSecrets works on the send context before the request is prepared,
 * so the request is built from placeholder words instead of values. parts then sorts its headers,
 * credentials and body, using the small readers for multipart bytes and Basic credentials, and
 * restoringSecrets swaps the words for {{name}} references before anything is quoted. The map
 * returned by maskSecrets is what links the first step to the last; nothing else is kept between
 * calls.
 */
#include "base/UTF8.h"
#include "curl/Snippet.h"

#include "building/TextRules.h"

#include <algorithm>

namespace vellumbry {

std::string_view rawValue(SnippetLanguage language)
{
    switch (language) {
    case SnippetLanguage::swift:
        return "swift";
    case SnippetLanguage::python:
        return "python";
    case SnippetLanguage::javascript:
        return "javascript";
    case SnippetLanguage::httpie:
        return "httpie";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new language lacks its case.
    return "";
}

std::string_view title(SnippetLanguage language)
{
    switch (language) {
    case SnippetLanguage::swift:
        return "Swift (URLSession)";
    case SnippetLanguage::python:
        return "Python (requests)";
    case SnippetLanguage::javascript:
        return "JavaScript (fetch)";
    case SnippetLanguage::httpie:
        return "HTTPie";
    }
    return "";
}

std::optional<SnippetLanguage> snippetLanguage(std::string_view raw)
{
    // Searching through rawValue instead of a second table keeps both directions in step when a
    // language is added.
    for (const SnippetLanguage language : SnippetLanguages::all) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

namespace Snippet {

namespace {

// The closing X ends the number: without it, VBSECRET1 would be found inside VBSECRET12 and
// restoring would spoil the longer word.
std::string placeholder(std::size_t number) { return "VBSECRET" + std::to_string(number) + "X"; }
std::string reference(std::string_view name) { return "{{" + std::string(name) + "}}"; }

constexpr std::string_view sectionBreak = "\r\n\r\n";

// The value of a header line of a part's head ("Content-Type: …"), its name matched ignoring
// case.
std::optional<std::string_view> headLine(std::string_view head, std::string_view name)
{
    std::size_t start = 0;
    while (start <= head.size()) {
        // The last line has no line break, so the end is capped at the size. For a head of 10
        // bytes without a break, end is 10 and start becomes 12, which ends the loop.
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && headerNameEquals(text::trimWhitespace(line.substr(0, colon)), name))
            return text::trimWhitespace(line.substr(colon + 1));
    }
    return std::nullopt;
}

// A parameter of a Content-Disposition value, written `name="value"` or `name=value`. A quoted
// value runs to the next double quote: senders write a double quote inside as %22.
std::optional<std::string> parameter(std::string_view disposition, std::string_view name)
{
    constexpr auto npos = std::string_view::npos;
    // Starting at the first semicolon skips the disposition type, such as form-data.
    std::size_t at = disposition.find(';');
    while (at != npos) {
        const std::size_t keyStart = at + 1;
        const std::size_t equals = disposition.find_first_of("=;", keyStart);
        // A piece without an equals sign has no value to give. The search goes on from its closing
        // semicolon, or ends when there is none.
        if (equals == npos || disposition[equals] == ';') {
            at = equals;
            continue;
        }
        // Only the key as written is lowercased, so callers must pass the name in lowercase.
        const bool matches
            = text::lowercased(text::trimWhitespace(disposition.substr(keyStart, equals - keyStart))) == name;
        std::size_t valueStart = equals + 1;
        while (valueStart < disposition.size() && disposition[valueStart] == ' ')
            ++valueStart;
        std::string_view value;
        // In `form-data; name="a;b"; filename=c` the search for the next semicolon starts at the
        // closing quote, so the one inside a;b stays in the value. An unclosed quote takes the
        // rest of the text and ends the search.
        if (valueStart < disposition.size() && disposition[valueStart] == '"') {
            const std::size_t close = disposition.find('"', valueStart + 1);
            value = disposition.substr(valueStart + 1, close == npos ? npos : close - valueStart - 1);
            at = close == npos ? npos : disposition.find(';', close);
        } else {
            at = disposition.find(';', valueStart);
            value = text::trimWhitespace(disposition.substr(valueStart, at == npos ? npos : at - valueStart));
        }
        // Checked only after the value is read, because the end of a value that doesn't match is
        // still needed to find the next parameter.
        if (matches)
            return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

SecretMap maskSecrets(SendContext& context, std::vector<std::string> environmentSecretNames)
{
    // Both maps are changed as copies, and the context gets them only once every value is
    // replaced.
    SendContext::Values secrets = context.secrets;
    SendContext::Values environment = context.environment;
    SecretMap map;
    std::size_t number = 0;
    // std::map keeps its keys in ascending byte order, which is Unicode scalar order for UTF-8.
    for (auto& [name, value] : secrets) {
        // Skipped before the number is taken, so the numbers have no gaps.
        if (value.empty())
            continue;
        const std::string word = placeholder(++number);
        map[word] = reference(name);
        value = word;
    }
    // A name listed twice would otherwise take two numbers, its second word replacing the first as
    // the value. Sorting also makes the numbering independent of the caller's order.
    std::sort(environmentSecretNames.begin(), environmentSecretNames.end());
    environmentSecretNames.erase(
        std::unique(environmentSecretNames.begin(), environmentSecretNames.end()), environmentSecretNames.end());
    for (const std::string& name : environmentSecretNames) {
        const auto found = environment.find(name);
        if (found == environment.end() || found->second.empty())
            continue;
        // The numbers run on from the collection's secrets. A name present in both maps gets two
        // words, say VBSECRET1X and VBSECRET3X, which both lead back to the same reference.
        const std::string word = placeholder(++number);
        map[word] = reference(name);
        found->second = word;
    }
    context.secrets = std::move(secrets);
    context.environment = std::move(environment);
    return map;
}

bool isTextBody(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    const std::string_view head = bytes.substr(0, 4096);
    // The cut at 4096 bytes can split a character: a two-byte one starting at offset 4095 makes
    // the head invalid though the body is fine. Only then is the whole body decoded.
    if (!isValidUTF8(head) && !isValidUTF8(bytes))
        return false;
    return head.find('\0') == std::string_view::npos;
}

std::string multipartText(std::string_view bytes)
{
    if (isValidUTF8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Code points 0x80 to 0xFF take two bytes in UTF-8, which is why twice the size is
            // reserved at most. The byte 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string boundary(std::string_view contentType)
{
    constexpr std::string_view marker = "boundary=";
    const std::size_t at = contentType.rfind(marker);
    return std::string(at == std::string_view::npos ? contentType : contentType.substr(at + marker.size()));
}

const Header* firstHeader(const std::vector<Header>& headers, std::string_view name)
{
    const auto found =
        std::find_if(headers.begin(), headers.end(), [&](const Header& h) { return headerNameEquals(h.name, name); });
    return found == headers.end() ? nullptr : &*found;
}

std::optional<Curl::UserPassword> basicAuthorization(std::string_view value)
{
    if (!value.starts_with("Basic "))
        return std::nullopt;
    // Skips the six characters of "Basic " including the space.
    return Curl::basicCredentials(value.substr(6));
}

bool isDefaultHeader(const Header& header)
{
    // Name and value must both match with case, so an Accept or User-Agent with another value
    // stays in the copy.
    return (header.name == "User-Agent" && header.value == "Vellumbry/1.0") ||
        (header.name == "Accept" && header.value == "*/*");
}

std::optional<Field> field(std::string_view section)
{
    const std::size_t split = section.find(sectionBreak);
    if (split == std::string_view::npos)
        return std::nullopt;
    // A section cut from a body starts with the line break after its delimiter. The head's first
    // line is then empty, has no colon and is passed over by headLine.
    const std::string_view head = section.substr(0, split);
    std::string_view content = section.substr(split + sectionBreak.size());
    const auto disposition = headLine(head, "Content-Disposition");
    auto name = disposition ? parameter(*disposition, "name") : std::nullopt;
    if (!name)
        return std::nullopt;
    std::optional<std::string> contentType;
    if (const auto type = headLine(head, "Content-Type"))
        contentType = std::string(*type);
    // A file's bytes are dropped and its path stays absent, so Field::file() falls back to the
    // file name.
    if (auto filename = parameter(*disposition, "filename"))
        return Field { std::move(*name), std::string(), std::move(filename), std::nullopt, std::move(contentType) };
    // The line break before the next delimiter belongs to the delimiter. Just one is removed, so a
    // value that ends in a line break of its own keeps it.
    if (content.ends_with("\r\n"))
        content.remove_suffix(2);
    return Field { std::move(*name), std::string(content), std::nullopt, std::nullopt, std::move(contentType) };
}

std::vector<Field> fields(const std::vector<PreparedPart>& prepared)
{
    std::vector<Field> out;
    for (const PreparedPart& part : prepared)
        out.push_back({ part.name, part.value, part.fileName, part.path, part.contentType });
    // The order is that of Field's members. File name and path are both optional strings there, so
    // swapping them would still compile.
    return out;
}

std::vector<Field> fields(std::string_view body, std::string_view boundaryText)
{
    const std::string delimiter = "--" + std::string(boundaryText);
    std::vector<Field> out;
    std::size_t start = 0;
    while (true) {
        // A body "--b, part, --b--" gives three pieces: the empty text before the first delimiter,
        // the part, and the closing "--". The outer two have no blank line, so field returns
        // nothing for them.
        const std::size_t end = body.find(delimiter, start);
        if (auto piece = field(body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)))
            out.push_back(std::move(*piece));
        if (end == std::string_view::npos)
            break;
        // The delimiter has at least its two dashes, so start moves forward on each pass even with
        // an empty boundary.
        start = end + delimiter.size();
    }
    return out;
}

bool followsRedirects(const PreparedRequest& request)
{
    return request.followRedirects && request.maxRedirects > 0;
}

std::vector<std::string> originOnlyHeaders(const PreparedRequest& request)
{
    std::vector<std::string> names;
    for (const Header& header : request.headers) {
        if (!request.isSecretHeader(header.name) || headerNameEquals(header.name, "Authorization")
            || headerNameEquals(header.name, "Cookie"))
            continue;
        const bool named = std::any_of(
            names.begin(), names.end(), [&](const std::string& name) { return headerNameEquals(name, header.name); });
        if (!named)
            names.push_back(header.name);
    }
    return names;
}

std::string originOnlyNote(const std::vector<std::string>& headers)
{
    if (headers.empty())
        return {};
    std::string names;
    for (std::size_t index = 0; index < headers.size(); ++index) {
        // Two names read "A and B", three read "A, B and C".
        if (index > 0)
            names += index + 1 == headers.size() ? " and " : ", ";
        names += headers[index];
    }
    return "Vellumbry sends " + names + " only to the request\u2019s own origin; this copy follows no redirect, "
        + "which could take " + (headers.size() == 1 ? "it" : "them") + " to another host.";
}

Parts parts(const PreparedRequest& request)
{
    Parts parts;
    parts.method = request.method;
    parts.url = request.url;
    parts.timeout = request.timeout;
    parts.followRedirects = followsRedirects(request);
    parts.maxRedirects = request.maxRedirects;
    parts.originOnlyHeaders = originOnlyHeaders(request);
    if (request.digest)
        parts.digest = Curl::UserPassword { request.digest->user, request.digest->password };
    std::copy_if(request.headers.begin(), request.headers.end(), std::back_inserter(parts.headers),
        [](const Header& header) { return !isDefaultHeader(header); });

    const auto authorization = std::find_if(parts.headers.begin(), parts.headers.end(),
        [](const Header& header) { return headerNameEquals(header.name, "Authorization"); });
    if (authorization != parts.headers.end()) {
        // Base64 hides a placeholder inside Basic credentials. Decoding brings it back as plain
        // text, where restoringSecrets can find it.
        parts.basic = basicAuthorization(authorization->value);
        // The header goes only when its credentials could be read, as renderers then write them
        // from basic. A bearer token, for one, stays an ordinary header.
        if (parts.basic)
            parts.headers.erase(authorization);
    }

    if (!request.body || request.body->empty())
        return parts;
    const Header* contentType = firstHeader(request.headers, "Content-Type");
    if (contentType && text::lowercased(contentType->value).starts_with("multipart/form-data")) {
        // The builder's parts are preferred because they know each file's path; the bytes tell
        // only its name. The boundary comes from the value as written, not from the lowercased
        // copy used for the test.
        parts.body = Body::multipart(request.multipartParts.empty()
                ? fields(multipartText(*request.body), boundary(contentType->value))
                : fields(request.multipartParts));
        // Each renderer's copy makes a new boundary, which the request's own Content-Type would
        // contradict.
        std::erase_if(parts.headers, [](const Header& header) { return headerNameEquals(header.name, "Content-Type"); });
        return parts;
    }
    // isTextBody can accept a body after looking at its first 4096 bytes only, so the whole body
    // has to be valid UTF-8 as well.
    const bool text = isValidUTF8(*request.body) && isTextBody(*request.body);
    if (request.bodyFile) {
        parts.body = Body::fromFile(*request.bodyFile);
        // Kept beside the file for the renderers that write its text when their tool can't read or
        // alter the file.
        if (text)
            parts.body.text = *request.body;
    } else if (text) {
        parts.body = Body::plain(*request.body);
    } else {
        parts.body = Body::binary();
    }
    return parts;
}

std::string restoreSecrets(std::string_view text, const SecretMap& secrets)
{
    std::string out(text);
    if (secrets.empty())
        return out;
    std::vector<const SecretMap::value_type*> entries;
    for (const auto& entry : secrets)
        entries.push_back(&entry);
    // VBSECRET10X has eleven characters and is replaced before VBSECRET1X with ten; words of equal
    // length keep the map's order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    for (const auto* entry : entries)
        out = text::replacingAll(out, entry->first, entry->second);
    return out;
}

// Works on its own copy and visits each text of Parts. A text member added to Parts, Body or Field
// must be added here too, or copies will show the bare placeholder word.
Parts restoringSecrets(Parts parts, const SecretMap& secrets)
{
    if (secrets.empty())
        return parts;
    const auto restore = [&](std::string& text) { text = restoreSecrets(text, secrets); };
    restore(parts.method);
    restore(parts.url);
    for (Header& header : parts.headers) {
        restore(header.name);
        restore(header.value);
    }
    for (auto* credentials : { &parts.basic, &parts.digest }) {
        if (*credentials) {
            restore((*credentials)->user);
            restore((*credentials)->password);
        }
    }
    for (std::string& name : parts.originOnlyHeaders)
        restore(name);
    restore(parts.body.text);
    if (parts.body.file)
        restore(parts.body.file->path);
    for (Field& field : parts.body.fields) {
        restore(field.name);
        restore(field.value);
        for (auto* optional : { &field.filename, &field.path, &field.contentType }) {
            if (*optional)
                restore(**optional);
        }
    }
    return parts;
}

}  // namespace Snippet

}  // namespace vellumbry
