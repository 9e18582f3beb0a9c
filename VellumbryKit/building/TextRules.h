#pragma once

#include "base/CaseAndSpace.h"
#include "base/UTF8.h"

#include <string>
#include <string_view>
#include <vector>

// The small text rules that building, interpolation and the scrubber share. Texts are UTF-8.
// White space and case (trimWhitespace, lowercased, …) come from base/CaseAndSpace.h.
namespace vellumbry::text {

inline bool isValidUTF8(std::string_view text) { return vellumbry::isValidUTF8(text); }

// The pieces of a text between the characters that are neither letters nor numbers.
std::vector<std::string> letterOrNumberRuns(std::string_view text);

// The text with every occurrence of `from` replaced by `to`.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace vellumbry::text
