#pragma once

#include "base/UTF8.h"

#include <string>
#include <string_view>
#include <vector>

// The small text rules that building, interpolation and the scrubber share. Texts are UTF-8.
namespace vellumbry::text {

// White space: the Unicode space separators and the tab.
bool isWhitespace(char32_t c);
// White space and line breaks: also LF, VT, FF, CR, NEL and the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t c);

std::string_view trimWhitespace(std::string_view text);
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Unicode case mapping in the root locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

inline bool isValidUTF8(std::string_view text) { return vellumbry::isValidUTF8(text); }

// The pieces of a text between the characters that are neither letters nor numbers.
std::vector<std::string> letterOrNumberRuns(std::string_view text);

// The text with every occurrence of `from` replaced by `to`.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace vellumbry::text
