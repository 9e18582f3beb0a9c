#pragma once

#include "building/PreparedRequest.h"
#include "curl/Snippet.h"

#include <string>
#include <string_view>

namespace vellumbry::Snippet {

// The code that sends the prepared request in the language, with the {{name}} references of
// masked secrets in place of their placeholders. Every text of the request is written as a
// literal of the language that no text can end early.
std::string code(const PreparedRequest& request, SnippetLanguage language, const SecretMap& secrets);

std::string swiftCode(const Parts& parts);
std::string pythonCode(const Parts& parts);
std::string javaScriptCode(const Parts& parts);
std::string httpieCode(const Parts& parts);

// A Swift string literal with \t, \n, \r, \", \\ and \u{…} escapes.
std::string swiftQuoted(std::string_view text);
// A Python or JavaScript string literal with \t, \n, \r, \", \\ and \x.. escapes.
std::string doubleQuoted(std::string_view text);
// True when the text holds a character below U+0020 other than tab and line feed.
bool hasControlCharacters(std::string_view text);
// A raw multi-line Swift literal for text over several lines, with as many "#" as it needs.
std::string swiftTextLiteral(std::string_view text);
// A triple-quoted Python literal for text over several lines when that is safe.
std::string pythonTextLiteral(std::string_view text);
// A JavaScript template literal for text over several lines.
std::string javaScriptTextLiteral(std::string_view text);
// "30" for a whole number, else the shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace vellumbry::Snippet
