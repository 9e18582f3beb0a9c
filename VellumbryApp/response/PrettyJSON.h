#pragma once

#include "response/ShownText.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vellumbry::app {

// The pretty-printed, coloured form of a JSON text, made in one pass over the text: the same
// characters as JSONFormatter's tokens joined, in the same colours as attributedJSON gives them
// (keys purple, strings red, numbers blue, literals orange, punctuation and white space dimmed),
// for the same texts. Without a value tree or a token list in between, a body of megabytes is
// coloured in the time a JSON library takes to re-indent it, and in a few bytes per character.
//
// None when the text is not JSON, or when its pretty form would pass `sizeLimit` bytes: deep
// nesting indents every line, and a small body could otherwise ask for gigabytes.
std::optional<ShownText> prettyJSON(std::string_view json, std::size_t sizeLimit = ShownText::maximumSize);

} // namespace vellumbry::app
