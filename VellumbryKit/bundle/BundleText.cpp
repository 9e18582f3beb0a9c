#include "bundle/BundleText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace vellumbry {

namespace {

bool isSpace(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isSpaceOrLineBreak(UChar32 c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

template <typename Predicate> std::string_view trim(std::string_view text, Predicate drop)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !drop(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !drop(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string_view BundleText::trimSpaces(std::string_view text)
{
    return trim(text, isSpace);
}

std::string_view BundleText::trimSpacesAndLineBreaks(std::string_view text)
{
    return trim(text, isSpaceOrLineBreak);
}

std::vector<std::string_view> BundleText::splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    int32_t at = 0;
    while (at < length) {
        const int32_t here = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        const bool lineBreak = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028
            || c == 0x2029;
        if (!lineBreak)
            continue;
        if (here > lineStart)
            lines.push_back(text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(here - lineStart)));
        lineStart = at;
    }
    if (length > lineStart)
        lines.push_back(text.substr(static_cast<std::size_t>(lineStart)));
    return lines;
}

std::string BundleText::lowercased(std::string_view text)
{
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string BundleText::uppercased(std::string_view text)
{
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string BundleText::displayable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return out;
}

}  // namespace vellumbry
