#pragma once

#include <string>
#include <string_view>

namespace vellumbry {

// Protocol words (header names, media types, schemes, host names) ignore the case of A to Z
// only; every other byte stays as it is.
std::string asciiLowercased(std::string_view text);

// Whether the text starts with `lowercasePrefix`, reading A to Z in the text as a to z.
bool startsWithASCIICaseless(std::string_view text, std::string_view lowercasePrefix);

// The text without the bytes listed in `blanks` at either end.
std::string_view trimmedASCII(std::string_view text, std::string_view blanks);

}  // namespace vellumbry
