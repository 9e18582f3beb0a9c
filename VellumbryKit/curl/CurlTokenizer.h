#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::Curl {

// Splits a pasted command into the words a shell would hand to curl. Two dialects: POSIX
// shell text and Windows cmd.exe text. Nothing is expanded (no variables, substitution,
// globbing or comments) and nothing fails: an unclosed quote runs to the end of the text.

// The words of the text under the dialect that usesCmdQuoting picks.
std::vector<std::string> tokenize(std::string_view text);

// True for text written for cmd.exe: a caret before a double quote or a line feed, a caret
// at the very end, or a first word ending in "curl.exe" (any letter case).
bool usesCmdQuoting(std::string_view text);

// cmd.exe's caret layer, then the C runtime's argument rules.
std::vector<std::string> cmdWords(std::string_view text);

// Single quotes, double quotes, $'…' strings and backslash escapes.
std::vector<std::string> posixWords(std::string_view text);

}  // namespace vellumbry::Curl
