/*
 * Folds case and trims byte by byte without a locale, so the bytes of multi-byte UTF-8 characters
 * are not case-folded.
 */
#include "base/ASCIIText.h"

namespace vellumbry {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

bool startsWithASCIICaseless(std::string_view text, std::string_view lowercasePrefix)
{
    if (text.size() < lowercasePrefix.size())
        return false;
    for (std::size_t i = 0; i < lowercasePrefix.size(); ++i) {
        // Only the text is folded, so a prefix holding a capital letter never matches.
        if (asciiLower(text[i]) != lowercasePrefix[i])
            return false;
    }
    return true;
}

std::string_view trimmedASCII(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    // Empty text, or text of blanks alone, ends here, so both positions used below exist.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace vellumbry
