#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One piece of indented JSON text, typed so a viewer can colour it.
struct JSONToken {
    enum class Kind {
        key,  // an object member's key, as a string literal
        string,  // a string value, as a string literal
        number,  // a number's text as the JSON writer prints it
        literal,  // true, false or null
        punctuation,  // [ ] { } [] {} , and the member separator ": "
        space,  // a line break and the next line's indentation
    };

    Kind kind;
    std::string text;

    friend bool operator==(const JSONToken&, const JSONToken&) = default;
    std::size_t hash() const;
};

// Indented JSON for the editors' Beautify command and the response viewer. The tokens' texts
// joined give exactly the indented form of Tree::writeJSON, so number texts, member order and
// duplicate keys stay as the reader kept them.
namespace JSONFormatter {

// Nullopt when the text is not valid JSON.
std::optional<std::vector<JSONToken>> tokens(std::string_view json);
std::vector<JSONToken> tokens(const Tree& value);
// The indented text; nullopt when the text is not valid JSON.
std::optional<std::string> format(std::string_view json);

}  // namespace JSONFormatter

}  // namespace vellumbry

template <> struct std::hash<vellumbry::JSONToken> {
    std::size_t operator()(const vellumbry::JSONToken& token) const { return token.hash(); }
};
