/*
 * Turns the text of a link into either a folder to open or a prefilled request, and returns none
 * as soon as a step fails. The text is split into URI parts while still percent-encoded, and only
 * the pieces are decoded, so an escaped delimiter can't change the structure. The host then picks
 * the branch: "open" passes its path item through folderPath, "request" hands the query items to
 * RequestPrefill. Most of the parts are views into the parsed text, which has to outlive them.
 */
#include "base/UTF8.h"
#include "curl/VellumbryLink.h"

#include "base/ASCIIText.h"
#include "building/TextRules.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace vellumbry {

namespace {

constexpr std::size_t maxPathBytes = 1024;

// The parts of a URI reference as RFC 3986 (section 3) writes them, still percent-encoded.
struct URIParts {
    std::string scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// True when every "%" starts a two-digit escape and there is no control character. Other
// characters that RFC 3986 would have escaped ("{", a blank, letters beyond ASCII) stand for
// themselves, as the system's URL handling escapes them before a link is delivered.
bool isValidComponent(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte != '%')
            continue;
        // The second digit sits at i + 2, so a text ending in "%4" fails the first test before
        // either digit is read.
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

std::optional<URIParts> parseURI(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]))
        return std::nullopt;
    URIParts parts;
    for (const char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        parts.scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut off before the query, since a "?" after "#" belongs to the fragment.
    // Both go before the authority is looked for, so the slash in "//open?path=/a" doesn't count
    // as the start of the path.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        parts.authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = rest;
    if (!isValidComponent(text))
        return std::nullopt;
    return parts;
}

// Percent-decoding; none when the result is not valid UTF-8 (escapes were checked by parseURI).
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 2 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        // Setting bit 0x20 lowercases a letter, so "F" and "f" both give 15, and "%2F" becomes 2 *
        // 16 + 15 = 47, a "/".
        const auto nibble = [](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.push_back(static_cast<char>(nibble(text[i + 1]) * 16 + nibble(text[i + 2])));
        i += 2;
    }
    if (!isValidUTF8(out))
        return std::nullopt;
    return out;
}

// Splits at "&" and at the first "=" of each piece before decoding, so "a=b%26c=d" is one item
// with the value "b&c=d". An item without "=" has no value, while "a=" has an empty one. A "+"
// stays a plus. One name or value that can't be decoded rejects the whole query.
std::optional<std::vector<QueryItem>> queryItems(std::string_view query)
{
    std::vector<QueryItem> items;
    if (query.empty())
        return items;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing "&" still yields a last item with an empty name:
    // for "a&" the second round starts at 2, which is the size.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        auto name = percentDecoded(piece.substr(0, equals));
        if (!name)
            return std::nullopt;
        QueryItem item { std::move(*name), std::nullopt };
        if (equals != std::string_view::npos) {
            item.value = percentDecoded(piece.substr(equals + 1));
            if (!item.value)
                return std::nullopt;
        }
        items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

// The path with empty and "." components removed, ".." folded into the component before it
// and no trailing slash.
std::string standardizedPath(std::string_view path)
{
    // Works on the text alone, without asking the file system. "/a/./b//../c/" collects a and b,
    // drops b at "..", adds c and gives "/a/c". A ".." with nothing before it is ignored, so the
    // result can't climb above the root.
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string_view component : components) {
        out += '/';
        out += component;
    }
    return out.empty() ? "/" : out;
}

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::optional<std::string> VellumbryLink::folderPath(std::string_view value, std::string_view home)
{
    std::string path(text::trimWhitespace(value));
    if (startsWithASCIICaseless(path, "file://")) {
        const auto parts = parseURI(path);
        if (!parts || parts->scheme != "file")
            return std::nullopt;
        if (parts->authority && !parts->authority->empty() && text::lowercased(*parts->authority) != "localhost")
            return std::nullopt;
        auto decoded = percentDecoded(parts->path);
        if (!decoded)
            return std::nullopt;
        // The views in `parts` point into `path`, so they must not be read after this assignment.
        path = std::move(*decoded);
    }
    if (path == "~")
        path = std::string(home);
    else if (path.starts_with("~/"))
        path = std::string(home) + path.substr(1);
    // An escape such as %0A passes parseURI, which sees it still encoded, so control characters
    // are looked for again on the decoded path. The length is that of the path with "~" expanded,
    // before standardising shortens it.
    if (!path.starts_with('/') || path.size() > maxPathBytes || containsControlCharacter(path))
        return std::nullopt;
    path = standardizedPath(path);
    // Tested after folding, since a path such as "/a/.." also comes down to the root.
    if (path == "/")
        return std::nullopt;
    return path;
}

std::optional<VellumbryLink> VellumbryLink::parse(std::string_view url, std::string_view home)
{
    const auto parts = parseURI(url);
    if (!parts || parts->scheme != scheme || !parts->authority)
        return std::nullopt;
    // A user, a password or a port would show as "@" or ":" in the authority.
    if (parts->authority->find_first_of("@:") != std::string_view::npos)
        return std::nullopt;
    const auto host = percentDecoded(*parts->authority);
    if (!host || parts->fragment || !(parts->path.empty() || parts->path == "/"))
        return std::nullopt;
    const auto items = queryItems(parts->query.value_or(""));
    if (!items)
        return std::nullopt;

    const std::string hostName = text::lowercased(*host);
    if (hostName == "open") {
        std::vector<const QueryItem*> paths;
        for (const QueryItem& item : *items) {
            if (item.name == "path")
                paths.push_back(&item);
        }
        // Two path items are refused rather than one being picked, and a bare "path" without "="
        // has no value to use.
        if (paths.size() != 1 || !paths.front()->value)
            return std::nullopt;
        auto path = folderPath(*paths.front()->value, home);
        if (!path)
            return std::nullopt;
        return VellumbryLink(Open { std::move(*path) });
    }
    if (hostName == "request") {
        auto prefill = RequestPrefill::fromQueryItems(*items);
        if (!prefill)
            return std::nullopt;
        return VellumbryLink(std::move(*prefill));
    }
    return std::nullopt;
}

std::size_t VellumbryLink::hash() const
{
    // Starting from the variant's index lets the kind of link take part in the hash, not just its
    // content.
    std::size_t seed = value_.index();
    if (const Open* folder = open())
        combine(seed, std::hash<std::string> {}(folder->path));
    if (const RequestPrefill* prefill = request())
        combine(seed, prefill->hash());
    return seed;
}

}  // namespace vellumbry
