#include "building/URLText.h"

#include "base/UTF8.h"
#include "building/TextRules.h"

#include <algorithm>
#include <array>

namespace vellumbry {

namespace {

    // A 256-entry membership table; built at compile time, so sharing it needs no lock.
    using CharSet = std::array<bool, 256>;

    constexpr CharSet makeSet(std::string_view extra)
    {
        CharSet set {};
        for (char c = 'A'; c <= 'Z'; ++c)
            set[static_cast<unsigned char>(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c)
            set[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c)
            set[static_cast<unsigned char>(c)] = true;
        for (const char c : std::string_view("-._~"))
            set[static_cast<unsigned char>(c)] = true;
        for (const char c : extra)
            set[static_cast<unsigned char>(c)] = true;
        return set;
    }

    constexpr CharSet unreservedSet = makeSet("");
    constexpr CharSet formSet = makeSet(" ");
    constexpr CharSet pathValueSet = makeSet("!$&'()*+,;=:@%");
    constexpr CharSet wholeURLSet = makeSet(":/?#[]@!$&'()*+,;=%");
    constexpr CharSet subDelimsSet = makeSet("!$&'()*+,;=");

    bool in(const CharSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

    bool isHexDigit(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - 'A' + 10;
    }

    std::string encode(std::string_view text, const CharSet& allowed)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            if (in(allowed, c)) {
                out.push_back(c);
                continue;
            }
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
        return out;
    }

    // The query of a URL text: after the first "?", up to the first "#" after it.
    std::optional<std::string_view> queryOf(std::string_view url)
    {
        const std::size_t mark = url.find('?');
        if (mark == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = url.substr(mark + 1);
        return rest.substr(0, rest.find('#'));
    }

    std::vector<URLText::QueryItem> splitQuery(std::string_view query, bool decode)
    {
        const auto decoded
            = [&](std::string_view part) { return decode ? URLText::decodedQueryPart(part) : std::string(part); };
        std::vector<URLText::QueryItem> items;
        std::size_t start = 0;
        while (start <= query.size()) {
            const std::size_t end = std::min(query.find('&', start), query.size());
            const std::string_view piece = query.substr(start, end - start);
            start = end + 1;
            if (piece.empty())
                continue;
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                items.push_back({ decoded(piece), "" });
                continue;
            }
            items.push_back({ decoded(piece.substr(0, equals)), decoded(piece.substr(equals + 1)) });
        }
        return items;
    }

    bool hasSchemePrefix(std::string_view text)
    {
        // ^[a-zA-Z][a-zA-Z0-9+.-]*://
        if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
            return false;
        std::size_t index = 1;
        while (index < text.size()) {
            const char c = text[index];
            const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '+' || c == '.' || c == '-';
            if (!schemeChar)
                break;
            ++index;
        }
        return text.substr(index).starts_with("://");
    }

    // Whether two hexadecimal digits stand at `index`.
    bool followedByHexPair(std::string_view text, std::size_t index)
    {
        return index + 1 < text.size() && isHexDigit(text[index]) && isHexDigit(text[index + 1]);
    }

    // Whether a "%" and two hexadecimal digits stand at `index`.
    bool startsEscape(std::string_view text, std::size_t index)
    {
        return index < text.size() && text[index] == '%' && followedByHexPair(text, index + 1);
    }

    // Every "%" that does not start an escape becomes "%25".
    std::string escapeLonePercents(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (std::size_t index = 0; index < text.size(); ++index) {
            out.push_back(text[index]);
            if (text[index] == '%' && !startsEscape(text, index))
                out.append("25");
        }
        return out;
    }

    // The end of the {{reference}} that starts at `index`, or `index` when none starts there: a
    // "+" in a variable's name is part of the name.
    std::size_t referenceEndAt(std::string_view text, std::size_t index)
    {
        if (text.substr(index, 2) != "{{")
            return index;
        const std::size_t close = text.find("}}", index + 2);
        return close == std::string_view::npos ? index : close + 2;
    }

    std::optional<std::string_view> schemeOf(std::string_view text)
    {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        const std::string_view candidate = text.substr(0, colon);
        if (candidate.find_first_of("/?#") != std::string_view::npos)
            return std::nullopt;
        if (!((candidate[0] >= 'a' && candidate[0] <= 'z') || (candidate[0] >= 'A' && candidate[0] <= 'Z')))
            return std::nullopt;
        for (const char c : candidate) {
            const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '+' || c == '.' || c == '-';
            if (!schemeChar)
                return std::nullopt;
        }
        return candidate;
    }

    bool validHost(std::string_view host)
    {
        if (host.starts_with('[')) {
            if (host.size() < 3 || !host.ends_with(']'))
                return false;
            for (const char c : host.substr(1, host.size() - 2)) {
                if (!isHexDigit(c) && c != ':' && c != '.' && c != 'v' && c != 'V')
                    return false;
            }
            return true;
        }
        for (const char c : host) {
            if (!in(unreservedSet, c) && !in(subDelimsSet, c) && c != '%')
                return false;
        }
        return true;
    }

    // Authority = [userinfo "@"] host [":" port]; returns the host, or none when malformed.
    std::optional<std::string> hostOfAuthority(std::string_view authority)
    {
        const std::size_t at = authority.find('@');
        if (at != std::string_view::npos) {
            if (authority.find('@', at + 1) != std::string_view::npos)
                return std::nullopt;
            if (authority.substr(0, at).find_first_of("[]") != std::string_view::npos)
                return std::nullopt;
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
        } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        for (const char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        if (!validHost(host))
            return std::nullopt;
        return std::string(host);
    }

}  // namespace

std::string URLText::percentEncoded(std::string_view text)
{
    return encode(text, unreservedSet);
}

std::string URLText::formEncoded(std::string_view text)
{
    return text::replacingAll(encode(text, formSet), " ", "+");
}

std::string URLText::formBody(const Pairs& pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out.push_back('&');
        out += formEncoded(name) + "=" + formEncoded(value);
    }
    return out;
}

std::string URLText::encodePathValue(std::string_view text)
{
    return encode(text, pathValueSet);
}

std::optional<std::string> URLText::percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            out.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2]))
            return std::nullopt;
        out.push_back(static_cast<char>(hexValue(text[index + 1]) * 16 + hexValue(text[index + 2])));
        index += 2;
    }
    if (!isValidUTF8(out))
        return std::nullopt;
    return out;
}

std::string URLText::decodedQueryPart(std::string_view part)
{
    const std::string spaced = text::replacingAll(part, "+", " ");
    return percentDecoded(spaced).value_or(std::string(part));
}

std::string URLText::replacingQueryValues(std::string_view url, const QueryValueReplacement& replacement)
{
    const std::size_t mark = url.find('?');
    if (mark == std::string_view::npos)
        return std::string(url);
    const std::size_t queryStart = mark + 1;
    const std::size_t queryEnd = std::min(url.find('#', queryStart), url.size());
    std::string out(url.substr(0, queryStart));
    std::size_t start = queryStart;
    while (true) {
        const std::size_t end = std::min(url.find('&', start), queryEnd);
        const std::string_view piece = url.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        std::optional<std::string> replaced;
        if (equals != std::string_view::npos)
            replaced = replacement(piece.substr(0, equals), piece.substr(equals + 1));
        if (replaced) {
            out += piece.substr(0, equals + 1);
            out += *replaced;
        } else {
            out += piece;
        }
        if (end >= queryEnd)
            break;
        out.push_back('&');
        start = end + 1;
    }
    out += url.substr(queryEnd);
    return out;
}

std::optional<URLText::Span> URLText::passwordSpan(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::nullopt;
    const std::size_t authorityStart = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Span { authorityStart + colon + 1, at - colon - 1 };
}

std::vector<URLText::QueryItem> URLText::queryItems(std::string_view query)
{
    return splitQuery(query, true);
}

std::vector<URLText::QueryItem> URLText::queryItemsInURL(std::string_view url)
{
    const auto query = queryOf(url);
    return query ? splitQuery(*query, true) : std::vector<QueryItem> {};
}

std::vector<URLText::QueryItem> URLText::rawQueryItemsInURL(std::string_view url)
{
    const auto query = queryOf(url);
    return query ? splitQuery(*query, false) : std::vector<QueryItem> {};
}

std::string URLText::appendingQuery(const Pairs& pairs, std::string_view url)
{
    if (pairs.empty())
        return std::string(url);
    const std::size_t hash = std::min(url.find('#'), url.size());
    const std::string_view base = url.substr(0, hash);
    const std::string_view fragment = url.substr(hash);
    std::string separator = "?";
    if (base.find('?') != std::string_view::npos)
        separator = base.ends_with('?') || base.ends_with('&') ? "" : "&";
    std::string out(base);
    out += separator;
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first)
            out.push_back('&');
        first = false;
        out += percentEncoded(name) + "=" + percentEncoded(value);
    }
    out += fragment;
    return out;
}

std::string URLText::replacingPathParam(std::string_view name, std::string_view encodedValue, std::string_view url)
{
    const std::size_t pathEnd = std::min(url.find_first_of("?#"), url.size());
    const std::string_view path = url.substr(0, pathEnd);
    const std::string target = ":" + std::string(name);
    std::string out;
    std::size_t start = 0;
    bool firstPiece = true;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view piece = path.substr(start, end - start);
        if (!firstPiece && piece == target)
            out += encodedValue;
        else
            out += piece;
        firstPiece = false;
        if (slash == std::string_view::npos)
            break;
        out.push_back('/');
        start = slash + 1;
    }
    out += url.substr(pathEnd);
    return out;
}

std::optional<URLText::Components> URLText::parse(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (!in(wholeURLSet, c))
            return std::nullopt;
        if (c == '%' && (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2])))
            return std::nullopt;
    }
    Components parts;
    std::string_view rest = text;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (fragment.find_first_of("#[]") != std::string_view::npos)
            return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
        const std::string_view query = rest.substr(mark + 1);
        if (query.find_first_of("[]") != std::string_view::npos)
            return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, mark);
    }
    if (const auto scheme = schemeOf(rest)) {
        parts.scheme = std::string(*scheme);
        rest = rest.substr(scheme->size() + 1);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const auto host = hostOfAuthority(rest.substr(0, slash));
        if (!host)
            return std::nullopt;
        parts.host = *host;
        rest = rest.substr(slash);
    }
    if (rest.find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    return parts;
}

std::optional<std::string> URLText::makeURL(std::string_view text, bool encodeText, bool webSocket)
{
    if (text.empty())
        return std::nullopt;
    std::string candidate(text);
    if (!hasSchemePrefix(candidate))
        candidate.insert(0, webSocket ? "ws://" : "http://");
    if (encodeText || !parse(candidate))
        candidate = wholeURLEncoded(candidate);
    const auto parts = parse(candidate);
    if (!parts || !parts->scheme || !parts->host || parts->host->empty())
        return std::nullopt;
    return candidate;
}

std::vector<std::string> URLText::pathParams(std::string_view url)
{
    std::string_view text = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    if (const std::size_t separator = text.find("://"); separator != std::string_view::npos)
        text = text.substr(separator + 3);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::vector<std::string> names;
    std::size_t start = slash + 1;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (piece.size() > 1 && piece[0] == ':')
            names.emplace_back(piece.substr(1));
        start = end + 1;
    }
    return names;
}

std::vector<Param> URLText::params(std::string_view url, const std::vector<Param>& merging)
{
    const std::vector<QueryItem> items = rawQueryItemsInURL(url);
    std::vector<Param> rows;
    std::size_t position = 0;
    const auto name = [&](std::size_t index) { return queryRowFromText(items[index].name, true); };
    const auto value = [&](std::size_t index) { return queryRowFromText(items[index].value, false); };
    for (const Param& row : merging) {
        if (row.kind == Param::Kind::path || !row.enabled) {
            rows.push_back(row);
            continue;
        }
        if (position >= items.size())
            continue;
        Param matched = row;
        matched.name = name(position);
        matched.value = value(position);
        rows.push_back(std::move(matched));
        ++position;
    }
    for (; position < items.size(); ++position)
        rows.emplace_back(name(position), value(position), Param::Kind::query, true);
    return rows;
}

std::string URLText::replacingQuery(std::string_view url, const std::vector<Param>& params)
{
    const std::size_t hash = std::min(url.find('#'), url.size());
    const std::string_view fragment = url.substr(hash);
    std::string_view base = url.substr(0, hash);
    base = base.substr(0, std::min(base.find('?'), base.size()));
    std::string query;
    for (const Param& param : params) {
        if (param.kind != Param::Kind::query || !param.enabled || param.name.empty())
            continue;
        query += query.empty() ? "" : "&";
        query += queryRowText(param.name, true);
        if (!param.value.empty())
            query += "=" + queryRowText(param.value, false);
    }
    std::string out(base);
    if (!query.empty())
        out += "?" + query;
    out += fragment;
    return out;
}

std::string URLText::queryRowText(std::string_view text, bool name)
{
    std::string out;
    out.reserve(text.size());
    std::size_t referenceEnd = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (index >= referenceEnd)
            referenceEnd = referenceEndAt(text, index);
        if (c == '+' && index < referenceEnd)
            out.push_back(c);
        else if (c == '#')
            out += "%23";
        else if (c == '&')
            out += "%26";
        else if (c == '=' && name)
            out += "%3D";
        else if (c == '+')
            out += "%2B";
        else if (c == '%' && !startsEscape(text, index))
            out += "%25";
        else
            out.push_back(c);
    }
    return out;
}

std::string URLText::queryReferenceText(std::string_view value, bool name)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : queryRowText(value, name)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7F) {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

std::string URLText::wholeURLEncoded(std::string_view text)
{
    return escapeLonePercents(encode(text, wholeURLSet));
}

std::string URLText::queryRowFromText(std::string_view text, bool name)
{
    std::string out;
    out.reserve(text.size());
    std::size_t referenceEnd = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const std::string_view escape = text.substr(index, 3);
        if (index >= referenceEnd)
            referenceEnd = referenceEndAt(text, index);
        if (text[index] == '+' && index < referenceEnd) {
            out.push_back('+');
            continue;
        }
        if (escape == "%23") {
            out.push_back('#');
        } else if (escape == "%26") {
            out.push_back('&');
        } else if (escape == "%3D" && name) {
            out.push_back('=');
        } else if (escape == "%2B") {
            out.push_back('+');
        } else if (text[index] == '+') {
            out.push_back(' ');
            continue;
        } else if (escape == "%25" && !followedByHexPair(text, index + 3)) {
            out.push_back('%');
        } else {
            out.push_back(text[index]);
            continue;
        }
        index += 2;
    }
    return out;
}

std::vector<Param> URLText::syncParams(std::string_view url, std::string_view previous, const std::vector<Param>& params)
{
    std::vector<Param> rows = params;
    if (url.find('?') != std::string_view::npos || previous.find('?') != std::string_view::npos)
        rows = URLText::params(url, rows);
    std::vector<Param> remembered;
    std::vector<Param> kept;
    for (Param& row : rows)
        (row.kind == Param::Kind::path ? remembered : kept).push_back(std::move(row));
    for (const std::string& name : pathParams(url)) {
        const auto match = std::find_if(
            remembered.begin(), remembered.end(), [&](const Param& row) { return row.name == name; });
        if (match != remembered.end())
            kept.push_back(*match);
        else
            kept.emplace_back(name, "", Param::Kind::path, true);
    }
    return kept;
}

}  // namespace vellumbry
