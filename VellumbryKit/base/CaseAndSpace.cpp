/*
 * Trims and changes the case of UTF-8 text by code point, with ICU supplying the character
 * categories and case mappings. Both trims share one template and differ only in the predicate
 * they pass; they return views into the caller's bytes, which must outlive them. The case
 * functions return new strings and send only text beyond ASCII through ICU.
 */
#include "base/CaseAndSpace.h"

#include "base/ASCIIText.h"
#include "base/UTF8.h"
#include "base/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace vellumbry::text {

namespace {

    // The code point ending just before `end`, moving `end` to its start.
    char32_t previousCodePoint(std::string_view text, std::size_t& end)
    {
        int32_t index = static_cast<int32_t>(end);
        UChar32 c = 0;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
        end = static_cast<std::size_t>(index);
        // U8_PREV gives a negative value for malformed bytes; the replacement character put in its
        // place is no space, so trimming from the end stops there.
        return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }

    template <typename Predicate> std::string_view trim(std::string_view text, Predicate shouldTrim)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t next = start;
            if (!shouldTrim(nextCodePoint(text, next)))
                break;
            start = next;
        }
        std::size_t end = text.size();
        // Bounded by the start already found, so text of blanks alone gives an empty view.
        while (end > start) {
            std::size_t previous = end;
            if (!shouldTrim(previousCodePoint(text, previous)))
                break;
            end = previous;
        }
        return text.substr(start, end - start);
    }

    icu::UnicodeString unicode(std::string_view text)
    {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    }

}  // namespace

bool isWhitespace(char32_t c)
{
    // Tab is a control character to Unicode, not a space separator, so it is named apart; the
    // no-break space does count.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimWhitespace(std::string_view text)
{
    return trim(text, isWhitespace);
}

std::string_view trimWhitespaceAndNewlines(std::string_view text)
{
    return trim(text, isWhitespaceOrNewline);
}

std::string lowercased(std::string_view text)
{
    if (isASCII(text))
        return asciiLowercased(text);
    std::string out;
    // The root locale keeps the result the same whatever the user's language: "I" becomes "i" even
    // under Turkish settings.
    unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view text)
{
    if (isASCII(text)) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
            [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return out;
    }
    std::string out;
    // The result can differ in length from the text: "ß" becomes "SS".
    unicode(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace vellumbry::text
