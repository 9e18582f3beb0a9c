#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry {

// Texts compare the way users read them: canonically equivalent Unicode texts
// (a precomposed "é" and "e" + combining acute) are equal. Both functions work on
// UTF-8 and take a fast path when both sides are plain ASCII.
bool textEquals(std::string_view a, std::string_view b);

// A hash consistent with textEquals: the hash of the NFC form.
std::size_t textHash(std::string_view text);

// The NFC form of a UTF-8 text (ill-formed sequences come back as U+FFFD).
std::string nfc(std::string_view text);

bool isASCII(std::string_view text);

// The byte length of the longest start of a well-formed UTF-8 text that holds at most
// `characters` user-perceived characters (grapheme clusters) and at most `bytes` bytes, cut only
// between whole characters. When the first character alone is longer than `bytes`, it is cut
// between its scalars instead, so that something is left.
std::size_t prefixLength(std::string_view text, std::size_t characters, std::size_t bytes);

}  // namespace vellumbry
