#pragma once

#include "model/Tree.h"
#include "model/YAMLLayout.h"

#include <cstddef>
#include <string_view>

namespace vellumbry {

// Reads one YAML document into a Tree over libyaml's event stream, resolving plain scalars by
// the YAML 1.2 core schema and aliases by copying their anchored nodes. Fails with ParseError.
class YAMLReader {
public:
    static Tree parse(std::string_view text);
    // The same, and where each node stands in the text, for editing the text in place.
    static Tree parse(std::string_view text, YAMLLayout& layout);

    // Nodes deeper than this become null; the text is still read through to the end.
    static constexpr int deepestKeptLevel = 255;
    // Collections nested deeper than this fail, as libyaml's own limit does in newer releases.
    static constexpr std::size_t maximumNesting = 1000;
    // What anchors and aliases may copy in all, so that a few bytes of aliases can't expand
    // into more memory than any real file needs.
    static constexpr std::size_t maximumCopiedNodes = 1'000'000;
    static constexpr std::size_t maximumCopiedBytes = std::size_t { 64 } << 20;
};

}  // namespace vellumbry
