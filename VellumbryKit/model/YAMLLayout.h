#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellumbry {

// Where each node of a YAML document stands in its text and how it is written there: what an
// edit of the text needs to change one value and leave every other byte alone. Offsets are byte
// offsets into the text the document was read from.
struct YAMLLayout {
    enum class Shape : std::uint8_t { scalar, mapping, sequence, alias };
    enum class Style : std::uint8_t { plain, singleQuoted, doubleQuoted, literal, folded, block, flow };

    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    struct Node {
        Shape shape = Shape::scalar;
        Style style = Style::plain;
        bool hasProperties = false;  // an anchor or a tag written before the node
        // From the node's first character (its properties included) to just past its last one.
        // A block scalar ends with its last content line, before that line's break and before
        // the empty lines that follow a stripped or clipped block; a block collection ends where
        // its last value does.
        Span span;
        std::vector<std::uint32_t> children;  // the values of a mapping, the elements of a sequence
        std::vector<Span> keys;               // a mapping's keys, one per value
        bool simpleKeys = true;               // every key is a scalar without properties
    };

    std::vector<Node> nodes;  // in document order; the root first, none for an empty document

    const Node* root() const { return nodes.empty() ? nullptr : &nodes.front(); }
};

}  // namespace vellumbry
