/*
 * Turns the query items of a link into a checked RequestPrefill, and that into an APIRequest.
 * fromQueryItems goes through the items field by field and returns nothing at the first broken
 * rule, so a caller gets a whole prefill or none, not a partly filled one. Absent items leave the
 * struct's defaults, and a blank url or name counts as absent. request() then copies the fields
 * without checking them again, so a prefill filled in by hand skips these rules.
 */
#include "base/UTF8.h"
#include "curl/RequestPrefill.h"

#include "base/ASCIIText.h"
#include "base/UnicodeText.h"
#include "building/TextRules.h"
#include "curl/CurlReader.h"
#include "model/Tree.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace vellumbry {

namespace {

// Limits in characters count what the user sees, limits in bytes count UTF-8 bytes. Each bound is
// itself allowed: 50 headers pass, 51 do not.
constexpr std::size_t maxMethodCharacters = 20;
constexpr std::size_t maxURLBytes = 8192;
constexpr std::size_t maxHeaders = 50;
constexpr std::size_t maxHeaderValueBytes = 8192;
constexpr std::size_t maxBodyBytes = 1'048'576;
constexpr std::size_t maxNameCharacters = 120;

bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// The token characters of RFC 9110, section 5.6.2.
bool isHeaderNameCharacter(char c)
{
    return isASCIILetter(c) || isASCIIDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The number of characters as the user sees them (grapheme clusters).
std::size_t graphemeCount(std::string_view text)
{
    if (isASCII(text))
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> utextOwner(utext, &utext_close);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // Declared after utextOwner and so destroyed before it: the iterator is closed while the text
    // it reads is still open.
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iteratorOwner(iterator, &ubrk_close);
    ubrk_setUText(iterator, utext, &status);
    // The byte count is never below the number of characters, so a failure in ICU can make a
    // length limit stricter but not looser.
    if (U_FAILURE(status))
        return text.size();
    std::size_t count = 0;
    // The first boundary is the start of the text and is not counted; each later one ends a
    // character.
    for (ubrk_first(iterator); ubrk_next(iterator) != UBRK_DONE;)
        ++count;
    return count;
}

// An absent method returns none and leaves valid as it was, so the caller can tell it from a
// malformed one. The check runs on the uppercased text: get passes as GET, and an empty value
// fails on length.
std::optional<std::string> readMethod(const std::optional<std::string>& value, bool& valid)
{
    if (!value)
        return std::nullopt;
    std::string method = text::uppercased(*value);
    const std::size_t length = graphemeCount(method);
    valid = length >= 1 && length <= maxMethodCharacters &&
        std::all_of(method.begin(), method.end(), [](char c) { return isASCIILetter(c) || c == '-' || c == '_'; });
    return method;
}

std::optional<RequestPrefill::Header> readHeader(const std::optional<std::string>& item)
{
    if (!item)
        return std::nullopt;
    // Splits at the first colon, so the value may hold more of them: "Host: a:80" gives Host and
    // a:80. An empty value is accepted, an empty name is not.
    const std::size_t colon = item->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string_view name = text::trimWhitespace(std::string_view(*item).substr(0, colon));
    const std::string_view value = text::trimWhitespace(std::string_view(*item).substr(colon + 1));
    if (name.empty() || !std::all_of(name.begin(), name.end(), isHeaderNameCharacter))
        return std::nullopt;
    // A line break inside the value would end the header line in HTTP/1.1; the check comes after
    // trimming, so only what is kept counts.
    if (containsControlCharacter(value) || value.size() > maxHeaderValueBytes)
        return std::nullopt;
    return RequestPrefill::Header { std::string(name), std::string(value) };
}

// The match is exact, which is why the caller lowercases the word first.
std::optional<Body::Mode> bodyModeNamed(std::string_view word)
{
    for (const Body::Mode mode : EnumCases<Body::Mode>::all) {
        if (rawValue(mode) == word)
            return mode;
    }
    return std::nullopt;
}

// A bare JSON scalar such as 12 does not count, so a short plain text is not taken for JSON.
bool isJSONObjectOrArray(std::string_view text)
{
    try {
        const Tree tree = Tree::parseJSON(text);
        return tree.kind() == Tree::Kind::object || tree.kind() == Tree::Kind::array;
    } catch (const ParseError&) {
        return false;
    }
}

// Mixes the running seed with shifted copies of itself, so the order of the values matters to the
// result.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

bool containsControlCharacter(std::string_view text)
{
    // Validity comes first because the C2 test below relies on it: in valid UTF-8 the byte after
    // C2 is at least 80, so an upper bound is enough. C2 85 is a control character, C2 A0 is not.
    if (!isValidUTF8(text))
        return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0080–U+009F are C2 80 – C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

std::optional<std::string> RequestPrefill::firstValue(std::string_view name, const std::vector<QueryItem>& items)
{
    for (const QueryItem& item : items) {
        // The first match decides even when it has no value; later items of that name are not
        // looked at.
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

std::optional<RequestPrefill> RequestPrefill::fromQueryItems(const std::vector<QueryItem>& items)
{
    // A repeated item is refused rather than resolved by position. Items are counted by name, so
    // one without a value counts too; header is not in the list because it may repeat.
    for (const std::string_view single : { "method", "url", "body", "bodyType", "name" }) {
        if (std::count_if(items.begin(), items.end(), [&](const QueryItem& item) { return item.name == single; }) > 1)
            return std::nullopt;
    }
    RequestPrefill prefill;

    bool methodValid = true;
    if (auto method = readMethod(firstValue("method", items), methodValid)) {
        if (!methodValid)
            return std::nullopt;
        prefill.method = std::move(*method);
    }

    if (const auto url = firstValue("url", items)) {
        const std::string_view trimmed = text::trimWhitespace(*url);
        if (!trimmed.empty()) {
            // The scheme may be in any letter case. A URL starting with a variable, such as
            // {{base}}/users, passes because its scheme is not known yet; example.com without a
            // scheme is refused.
            const bool known = startsWithASCIICaseless(trimmed, "http://") ||
                startsWithASCIICaseless(trimmed, "https://") || trimmed.starts_with("{{");
            if (trimmed.size() > maxURLBytes || containsControlCharacter(trimmed) || !known)
                return std::nullopt;
            prefill.url = std::string(trimmed);
        }
    }

    // Counted before any header is read, so a list that is too long is refused without copying.
    const auto headerItems = std::count_if(items.begin(), items.end(), [](const QueryItem& i) { return i.name == "header"; });
    if (static_cast<std::size_t>(headerItems) > maxHeaders)
        return std::nullopt;
    for (const QueryItem& item : items) {
        if (item.name != "header")
            continue;
        // One malformed header refuses the whole link. Good ones keep their order and their
        // duplicates.
        auto header = readHeader(item.value);
        if (!header)
            return std::nullopt;
        prefill.headers.push_back(std::move(*header));
    }

    if (auto body = firstValue("body", items)) {
        // Unlike the other texts, a body may hold line breaks and tabs, so just NUL and invalid
        // UTF-8 are refused here.
        if (body->size() > maxBodyBytes || body->find('\0') != std::string::npos || !isValidUTF8(*body))
            return std::nullopt;
        prefill.body = std::move(*body);
    }

    if (const auto bodyType = firstValue("bodyType", items)) {
        // A stated type wins over the guess below, and just none and the raw text modes are
        // accepted.
        const auto mode = bodyModeNamed(text::lowercased(*bodyType));
        if (!mode || !(*mode == Body::Mode::none || isRawText(*mode)))
            return std::nullopt;
        prefill.bodyMode = *mode;
    } else if (!prefill.body.empty()) {
        // Without a bodyType the text decides: {"a":1} becomes json, hello becomes text.
        prefill.bodyMode = isJSONObjectOrArray(prefill.body) ? Body::Mode::json : Body::Mode::text;
    }

    if (const auto name = firstValue("name", items)) {
        const std::string_view trimmed = text::trimWhitespace(*name);
        if (!trimmed.empty()) {
            if (graphemeCount(trimmed) > maxNameCharacters || containsControlCharacter(trimmed) ||
                trimmed.find('/') != std::string_view::npos)
                return std::nullopt;
            prefill.name = std::string(trimmed);
        }
    }

    // A method or a name alone is not enough: method=POST with name=x gives none.
    if (prefill.url.empty() && prefill.body.empty() && prefill.headers.empty())
        return std::nullopt;
    return prefill;
}

// An empty name is replaced by one built from method and URL, such as "GET /users/7".
APIRequest RequestPrefill::request() const
{
    APIRequest request;
    request.name = name.empty() ? Curl::defaultName(method, url) : name;
    request.kind = RequestKind::http;
    request.method = method;
    request.url = url;
    for (const Header& header : headers)
        request.headers.emplace_back(header.name, header.value);
    // Body and mode are set together or not at all: a bodyType without a body, or a body with type
    // none, leaves the new request's own body settings.
    if (bodyMode != Body::Mode::none && !body.empty()) {
        request.body.mode = bodyMode;
        request.body.raw = body;
    }
    return request;
}

// Takes in the same fields that == compares, so equal prefills hash alike. A new field that ==
// ignores must stay out of here too.
std::size_t RequestPrefill::hash() const
{
    const std::hash<std::string> text;
    std::size_t seed = text(method);
    combine(seed, text(url));
    for (const Header& header : headers) {
        combine(seed, text(header.name));
        combine(seed, text(header.value));
    }
    combine(seed, text(body));
    combine(seed, text(std::string(rawValue(bodyMode))));
    combine(seed, text(name));
    return seed;
}

}  // namespace vellumbry
