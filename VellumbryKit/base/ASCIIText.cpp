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
        if (asciiLower(text[i]) != lowercasePrefix[i])
            return false;
    }
    return true;
}

}  // namespace vellumbry
