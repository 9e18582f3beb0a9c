#pragma once

#include "model/Tree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellumbry {

// The small, forgiving path language of Fetch All Pages ("$.data.items", "items[0].id",
// "meta['next-cursor']"): a path that does not fit the document reaches nothing.
struct JSONPath {
    struct Key {
        std::string name;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Index {
        std::int64_t position = 0; // negative counts from the end
        friend bool operator==(const Index&, const Index&) = default;
    };
    using Segment = std::variant<Key, Index>;

    // No segments means the root value itself.
    static std::vector<Segment> parse(std::string_view path);
    // The value the path reaches; nullptr when it reaches nothing or null.
    static const Tree* value(const Tree& root, std::string_view path);
    // A string as it is, a number as its decimal text; none for anything else.
    static std::optional<std::string> text(const Tree* value);
    // The decimal text of a number: an integer literal exactly as written (so 64-bit ids stay
    // exact), any other integral value without a fraction part.
    static std::string numberText(const Tree& number);
};

} // namespace vellumbry
