#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry {

// Bytes that come from outside (files, network, escapes) may not be UTF-8. Where they become
// text, every ill-formed sequence turns into one U+FFFD per maximal subpart, the Unicode
// standard's recommended practice, which is also how the platform decodes bytes as text.

bool isValidUTF8(std::string_view bytes);

// The length of the well-formed sequence at the front of the bytes, or 0 when it is ill-formed;
// then `subpart` is how many bytes one U+FFFD replaces (at least 1). The bytes must not be empty.
std::size_t wellFormedUTF8Length(std::string_view bytes, std::size_t& subpart);

void appendRepairedUTF8(std::string& out, std::string_view bytes);
std::string repairedUTF8(std::string_view bytes);

// The code point starting at `offset` (U+FFFD for an ill-formed subpart), moving `offset` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& offset);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void appendUTF8(std::string& out, char32_t scalar);

inline constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

}  // namespace vellumbry
