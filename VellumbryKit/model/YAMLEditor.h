#pragma once

#include "model/Tree.h"
#include "model/YAMLLayout.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// Writes a changed tree into the YAML text it was read from by editing that text only where the
// trees differ: a changed scalar is written over the old one in its old style where that style
// can hold it (quotes stay quotes, a block stays a block), a removed key or item takes its lines
// and the comment lines just above it along, and an added one goes where the writer would put it,
// in the file's own indentation and line breaks. A value whose shape changed is written afresh
// by the writer in its place. Everything else (comments, blank lines, quoting, key order) keeps
// its bytes.
class YAMLEditor {
public:
    struct Edited {
        std::string text;
        // Every edit wrote a scalar over a scalar of the same style on one line in block context,
        // in the writer's own form for it (or single quotes), in a text without aliases, lost
        // depths or line breaks other than LF and CR LF: the text reads as the tree asked for
        // without reading it back. Any other edit follows YAML's rules only as far as they go.
        bool scalarsOnly = false;
    };

    // Nothing when the change cannot be made in place (the root changes shape, or top-level keys
    // changed their order); the caller then prints the whole tree. The result is not read back here.
    static std::optional<Edited> edit(
        std::string_view text, const YAMLLayout& layout, const Tree& old, const Tree& fresh);
};

}  // namespace vellumbry
