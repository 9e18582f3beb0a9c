#include "pipeline/HistoryEntry.h"

#include "base/Base64.h"
#include "base/UTF8.h"
#include "building/HistoryMasking.h"
#include "building/SecretScrubber.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "model/DecodeError.h"
#include "transport/TextCoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace vellumbry {

namespace {

using namespace textcoding;

constexpr std::string_view mask = SecretScrubber::mask;

std::string methodLabel(const APIRequest& request)
{
    switch (request.kind) {
    case RequestKind::websocket:
        return "WS";
    case RequestKind::mcp:
        return "MCP";
    case RequestKind::http:
    case RequestKind::graphql:
        break;
    }
    return request.method;
}

// How a JSON writer may write a string's characters: "/" as "\/" (PHP), characters past ASCII
// as "\u" escapes with lower-case (PHP, Python) or upper-case hex digits, and "<", ">", "&" as
// escapes too (Go; with upper-case digits also "+", "'" and the quote, as .NET writes them).
struct JSONEscaping {
    bool slash = false;
    bool pastASCII = false;
    bool upperCase = false;
    bool markup = false;
};

void appendUnicodeEscape(std::string& out, char32_t unit, bool upperCase)
{
    out += upperCase ? fmt::format("\\u{:04X}", static_cast<unsigned>(unit))
                     : fmt::format("\\u{:04x}", static_cast<unsigned>(unit));
}

std::string jsonEscaped(std::string_view value, JSONEscaping escaping)
{
    std::string out;
    for (std::size_t offset = 0; offset < value.size();) {
        const std::size_t start = offset;
        const char32_t c = nextCodePoint(value, offset);
        const bool netMarkup = escaping.markup && escaping.upperCase;
        if ((escaping.markup && (c == '<' || c == '>' || c == '&'))
            || (netMarkup && (c == '+' || c == '\'' || c == '"')))
            appendUnicodeEscape(out, c, escaping.upperCase);
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '/' && escaping.slash)
            out += "\\/";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20)
            appendUnicodeEscape(out, c, escaping.upperCase);
        else if (c >= 0x80 && escaping.pastASCII && c > 0xFFFF) {
            appendUnicodeEscape(out, 0xD800 + ((c - 0x10000) >> 10), escaping.upperCase);
            appendUnicodeEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF), escaping.upperCase);
        } else if (c >= 0x80 && escaping.pastASCII)
            appendUnicodeEscape(out, c, escaping.upperCase);
        else
            out += value.substr(start, offset - start);
    }
    return out;
}

// The texts a stored value can take in what a send produced: as it is, with "+" for its spaces
// (as a form or a query writes them), as the URL encoders write it into a path or a query (a
// variable's value in a query row, or one that is a whole query item, among them), and inside a
// JSON string as the common writers escape it. Longest first, so a longer form is masked whole.
std::vector<std::string> secretForms(const std::vector<std::string>& values)
{
    std::set<std::string> forms;
    for (const std::string& value : values) {
        if (value.empty())
            continue;
        const std::string spacedByPlus = text::replacingAll(value, " ", "+");
        for (const std::string* plain : { &value, &spacedByPlus }) {
            forms.insert(*plain);
            // Every way at once: a value without such characters gives one form.
            for (int ways = 0; ways < 16; ++ways)
                forms.insert(
                    jsonEscaped(*plain, { (ways & 1) != 0, (ways & 2) != 0, (ways & 4) != 0, (ways & 8) != 0 }));
        }
        forms.insert(URLText::percentEncoded(value));
        forms.insert(URLText::formEncoded(value));
        forms.insert(URLText::encodePathValue(value));
        forms.insert(URLText::wholeURLEncoded(URLText::queryReferenceText(value, false)));
        forms.insert(URLText::wholeURLEncoded(value));
    }
    std::vector<std::string> sorted(forms.begin(), forms.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return sorted;
}

void maskForms(std::string& text, const std::vector<std::string>& forms, std::size_t minimum = 1)
{
    for (const std::string& form : forms) {
        if (form.size() < minimum)
            continue;
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + mask.size()))
            text.replace(at, form.size(), mask);
    }
}

// The literal password of a URL's user part ("scheme://user:password@host…").
std::optional<std::string> urlPassword(std::string_view url)
{
    const std::optional<URLText::Span> span = URLText::passwordSpan(url);
    if (!span)
        return std::nullopt;
    const std::string_view password = url.substr(span->start, span->length);
    if (!SecretScrubber::isLiteral(password))
        return std::nullopt;
    return std::string(password);
}

// The stored copy of the request: masked, and without the parsed file it was read from, which
// may still hold literals the masking of the fields has replaced.
SecretScrubber::HistoryCopy historyCopy(const APIRequest& request, const std::map<std::string, std::string>& storedNames)
{
    SecretScrubber::HistoryCopy copy = SecretScrubber::historyCopy(request, storedNames);
    copy.request.source.reset();
    return copy;
}

// The literals the entry masks where the request stood, which a server may send back: those of
// the stored request, the URL's secret query values and its password, each also as it reads
// decoded from a query.
std::vector<std::string> maskedLiterals(std::vector<std::string> literals, std::string_view url)
{
    for (std::string& value : HistoryMasking::secretQueryValues(url))
        literals.push_back(std::move(value));
    if (auto password = urlPassword(url))
        literals.push_back(std::move(*password));
    for (std::size_t index = 0, count = literals.size(); index < count; ++index) {
        std::string decoded = URLText::decodedQueryPart(literals[index]);
        if (decoded != literals[index])
            literals.push_back(std::move(decoded));
    }
    return literals;
}

// The request's JSON form; numbers JSON has no text for are dropped (seq) or reset to the
// default (time-out), so one odd request never keeps the rest of the history from the file.
Tree requestJSON(const APIRequest& request)
{
    try {
        return request.toJSON();
    } catch (const EncodeError&) {
        APIRequest storable = request;
        if (storable.seq && !std::isfinite(*storable.seq))
            storable.seq.reset();
        if (!std::isfinite(storable.settings.timeout))
            storable.settings.timeout = 0;
        return storable.toJSON();
    }
}

Tree numberTree(double value)
{
    return Tree::number(Tree::numberText(std::isfinite(value) ? value : 0));
}

template <typename Read> auto decoded(std::string_view key, Read read)
{
    try {
        return read();
    } catch (const DecodeError& error) {
        throw error.inside(key);
    } catch (const ParseError& error) {
        throw DecodeError(error.what(), std::string(key));
    }
}

std::optional<std::string> optionalString(const Tree& json, std::string_view key)
{
    const Tree* value = optionalMember(json, key);
    if (value == nullptr || value->isNull())
        return std::nullopt;
    return stringValue(*value, key);
}

} // namespace

HistoryEntry::HistoryEntry(std::chrono::system_clock::time_point date, const APIRequest& request,
    std::optional<std::string> collectionName, std::optional<std::string> environmentName, std::string_view url,
    const std::optional<HTTPResponse>& response, std::optional<std::string> error,
    const std::vector<std::string>& storedSecrets, const std::map<std::string, std::string>& storedNames)
    : HistoryEntry(date, historyCopy(request, storedNames), std::move(collectionName), std::move(environmentName), url,
        response, std::move(error), storedSecrets, methodLabel(request))
{
}

HistoryEntry::HistoryEntry(std::chrono::system_clock::time_point date, SecretScrubber::HistoryCopy copy,
    std::optional<std::string> collectionName, std::optional<std::string> environmentName, std::string_view url,
    const std::optional<HTTPResponse>& response, std::optional<std::string> error,
    const std::vector<std::string>& storedSecrets, std::string method)
    : date(secondsSinceReferenceDate(date))
    , request(std::move(copy.request))
    , collectionName(std::move(collectionName))
    , environmentName(std::move(environmentName))
    , method(std::move(method))
    , url(maskURLPassword(maskSecretQueryValues(url)))
    , error(std::move(error))
{
    const std::vector<std::string> forms = secretForms(storedSecrets);
    // Shorter literals are left where they come back: a code "1" would mask every 1.
    const std::vector<std::string> literals = maskedLiterals(std::move(copy.maskedLiterals), url);
    const std::vector<std::string> literalForms = secretForms(literals);
    // A page that echoes what it was sent writes it HTML-escaped: its "&" as "&amp;", and so on.
    const auto maskHTMLEscaped = [&](std::string& text, std::size_t minimum) {
        for (const std::string& value : storedSecrets) {
            if (value.size() >= minimum)
                HistoryMasking::maskHTMLEscaped(text, value, mask);
        }
        for (const std::string& value : literals) {
            if (value.size() >= minimumBodySecret)
                HistoryMasking::maskHTMLEscaped(text, value, mask);
        }
    };
    const auto maskAll = [&](std::string& text) {
        maskForms(text, forms);
        maskForms(text, literalForms, minimumBodySecret);
        maskHTMLEscaped(text, 1);
    };
    maskAll(this->url);
    if (this->error)
        maskAll(*this->error);
    if (!response)
        return;
    status = response->status;
    duration = std::isfinite(response->timing.total) ? response->timing.total : 0;
    size = static_cast<std::int64_t>(response->body.size());
    // Each line as it came, so that two Set-Cookie lines stay two in the history too.
    responseHeaders.reserve(response->lines().size());
    for (const Header& header : response->lines()) {
        Header kept = header;
        if (SecretScrubber::isSecretHeader(header.name))
            kept.value = std::string(mask);
        maskAll(kept.value);
        responseHeaders.push_back(std::move(kept));
    }
    // A secret that straddles the cut is masked whole before the body is cut; escaped, each of
    // its bytes takes at most the six of "&quot;".
    std::size_t longest = 0;
    for (const auto* list : { &forms, &literalForms }) {
        for (const std::string& form : *list)
            longest = std::max(longest, form.size());
    }
    for (const auto* list : { &storedSecrets, &literals }) {
        for (const std::string& value : *list)
            longest = std::max(longest, 6 * value.size());
    }
    responseBody = response->body.substr(0, bodyLimit + longest);
    maskForms(responseBody, forms, minimumBodySecret);
    maskForms(responseBody, literalForms, minimumBodySecret);
    maskHTMLEscaped(responseBody, minimumBodySecret);
    if (responseBody.size() > bodyLimit)
        responseBody.resize(bodyLimit);
    truncated = response->body.size() > bodyLimit;
}

std::optional<std::string> HistoryEntry::responseText() const
{
    if (responseBody.empty() || !isValidUTF8(responseBody))
        return std::nullopt;
    return responseBody;
}

std::string HistoryEntry::statusText() const
{
    return status ? std::to_string(*status) : "Failed";
}

std::string HistoryEntry::maskSecretQueryValues(std::string_view url)
{
    return HistoryMasking::maskSecretQueryValues(url);
}

std::string HistoryEntry::maskURLPassword(std::string_view url)
{
    const std::optional<URLText::Span> span = URLText::passwordSpan(url);
    if (!span || !SecretScrubber::isLiteral(url.substr(span->start, span->length)))
        return std::string(url);
    std::string masked(url);
    masked.replace(span->start, span->length, mask);
    return masked;
}

std::vector<HistoryEntry> HistoryEntry::recentRequests(const std::vector<HistoryEntry>& entries, std::size_t limit,
    const std::function<bool(const HistoryEntry&)>& matching)
{
    std::vector<HistoryEntry> recent;
    std::unordered_set<std::string> seen;
    for (const HistoryEntry& entry : entries) {
        if (recent.size() >= limit)
            break;
        if (entry.method == "WS" || entry.request.id.empty() || (matching && !matching(entry)))
            continue;
        if (!seen.insert(entry.collectionName.value_or("") + '\x1F' + entry.request.id).second)
            continue;
        recent.push_back(entry);
    }
    return recent;
}

const HistoryEntry* HistoryEntry::lastTextResponse(const std::vector<HistoryEntry>& entries)
{
    const auto found = std::find_if(
        entries.begin(), entries.end(), [](const HistoryEntry& entry) { return entry.responseText().has_value(); });
    return found == entries.end() ? nullptr : &*found;
}

Tree HistoryEntry::toJSON() const
{
    Tree::Array headers;
    headers.reserve(responseHeaders.size());
    for (const Header& header : responseHeaders)
        headers.push_back(header.json());
    return Tree::objectCompacting({
        { "id", Tree::string(id.text()) },
        { "date", numberTree(date) },
        { "request", requestJSON(request) },
        { "collectionName", collectionName ? std::optional(Tree::string(*collectionName)) : std::nullopt },
        { "environmentName", environmentName ? std::optional(Tree::string(*environmentName)) : std::nullopt },
        { "method", Tree::string(method) },
        { "url", Tree::string(url) },
        { "status", status ? std::optional(Tree(static_cast<std::int64_t>(*status))) : std::nullopt },
        { "error", error ? std::optional(Tree::string(*error)) : std::nullopt },
        { "duration", numberTree(duration) },
        { "size", Tree(size) },
        { "responseHeaders", Tree::array(std::move(headers)) },
        { "responseBody", Tree::string(base64Encode(responseBody)) },
        { "truncated", Tree::boolean(truncated) },
    });
}

HistoryEntry HistoryEntry::fromJSON(const Tree& json)
{
    requireObject(json);
    HistoryEntry entry;
    const std::string idText = stringValue(member(json, "id"), "id");
    const std::optional<UUID> id = UUID::parse(idText);
    if (!id)
        throw DecodeError("The key “id” must hold a UUID.");
    entry.id = *id;
    entry.date = numberValue(member(json, "date"), "date");
    entry.request = decoded("request", [&] { return APIRequest::fromJSON(member(json, "request")); });
    entry.collectionName = optionalString(json, "collectionName");
    entry.environmentName = optionalString(json, "environmentName");
    entry.method = stringValue(member(json, "method"), "method");
    entry.url = stringValue(member(json, "url"), "url");
    if (const Tree* status = optionalMember(json, "status")) {
        const std::int64_t code = integerValue(*status, "status");
        if (code < 0 || code > 999)
            throw DecodeError("The key “status” must hold an HTTP status code.");
        entry.status = static_cast<int>(code);
    }
    entry.error = optionalString(json, "error");
    entry.duration = numberValue(member(json, "duration"), "duration");
    entry.size = integerValue(member(json, "size"), "size");
    const Tree& headers = member(json, "responseHeaders");
    const Tree::Array* list = headers.arrayValue();
    if (list == nullptr)
        throw DecodeError("The key “responseHeaders” must hold a list.");
    for (const Tree& header : *list)
        entry.responseHeaders.push_back(decoded("responseHeaders", [&] { return Header::fromJSON(header); }));
    const std::optional<std::string> body = base64Decode(stringValue(member(json, "responseBody"), "responseBody"));
    if (!body)
        throw DecodeError("The key “responseBody” must hold Base64 text.");
    entry.responseBody = *body;
    entry.truncated = boolValue(member(json, "truncated"), "truncated");
    return entry;
}

} // namespace vellumbry
