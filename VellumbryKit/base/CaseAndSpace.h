#pragma once

#include <string>
#include <string_view>

// White space and letter case of UTF-8 texts: the one implementation the building rules, the
// bundle packer and the curl reader share.
namespace vellumbry::text {

// White space: the Unicode space separators and the tab.
bool isWhitespace(char32_t c);
// White space and line breaks: also LF, VT, FF, CR, NEL and the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t c);

// An ill-formed sequence at either end is not white space and stays.
std::string_view trimWhitespace(std::string_view text);
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Full Unicode case mappings of the root locale ("ß" upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

}  // namespace vellumbry::text
