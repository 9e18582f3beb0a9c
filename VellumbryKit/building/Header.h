#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One header of a prepared request or of a response. Lists of headers keep their order and
// may hold the same name twice; names are matched ignoring ASCII case.
struct Header {
    std::string name;
    std::string value;

    friend bool operator==(const Header&, const Header&) = default;
    std::size_t hash() const;

    // The JSON form {"name": …, "value": …}; the history file stores response headers so.
    Tree json() const;
    // Throws ParseError when either key is missing or not a string.
    static Header fromJSON(const Tree& tree);
};

// ASCII case-insensitive comparison, the rule for header names everywhere.
bool headerNameEquals(std::string_view a, std::string_view b);

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Header> {
    std::size_t operator()(const vellumbry::Header& header) const { return header.hash(); }
};
