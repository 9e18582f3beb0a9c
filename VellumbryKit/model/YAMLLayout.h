#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
        bool simpleKeys = true;  // every key is a scalar without properties
        // The values of a mapping or the elements of a sequence: `childCount` entries of
        // `children` from `firstChild`, and for a mapping their keys at the same places of `keys`.
        std::uint32_t firstChild = 0;
        std::uint32_t childCount = 0;
    };

    std::vector<Node> nodes;  // in document order; the root first, none for an empty document
    std::vector<std::uint32_t> children;
    std::vector<Span> keys;
    bool hasAliases = false;  // then a change of one node may show elsewhere too
    bool hasLostDepths = false;  // nodes nested deeper than the reader keeps, which read as null

    const Node* root() const { return nodes.empty() ? nullptr : &nodes.front(); }
    std::span<const std::uint32_t> childrenOf(const Node& node) const
    {
        return std::span(children).subspan(node.firstChild, node.childCount);
    }
    std::span<const Span> keysOf(const Node& node) const
    {
        return std::span(keys).subspan(node.firstChild, node.childCount);
    }
};

}  // namespace vellumbry
