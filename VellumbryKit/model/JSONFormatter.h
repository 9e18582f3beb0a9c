#pragma once

#include "model/JSONToken.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// Indented JSON for the editors' Beautify command and the response viewer. The tokens' texts
// joined give exactly the indented form of Tree::writeJSON, so number texts, member order and
// duplicate keys stay as the reader kept them.
namespace JSONFormatter {

// Nullopt when the text is not valid JSON.
std::optional<JSONTokenList> tokens(std::string_view json);
JSONTokenList tokens(const Tree& value);
// The indented text; nullopt when the text is not valid JSON.
std::optional<std::string> format(std::string_view json);

}  // namespace JSONFormatter

}  // namespace vellumbry
