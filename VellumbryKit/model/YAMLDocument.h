#pragma once

#include "model/Tree.h"
#include "model/YAMLLayout.h"

#include <optional>
#include <string>

namespace vellumbry {

// A YAML text read together with the place of each of its nodes, so that a changed tree can be
// written back into it by editing the text only where the trees differ.
class YAMLDocument {
public:
    // Throws ParseError.
    explicit YAMLDocument(std::string text);

    const std::string& text() const { return text_; }
    const Tree& tree() const { return tree_; }

    // The text for `fresh`: this text itself when its tree is `fresh`; else this text edited in
    // place where that reads back as `fresh`. A value that changed its shape (a text that became
    // a list, a mapping whose keys changed their order, a flow collection grown too long) is
    // written afresh where it stands, the rest of the text kept. The whole text is printed again
    // by the writer only when the document held nothing; its top level changed its shape, became
    // empty, is a flow collection that would grow too long for one line, has keys that are no
    // plain scalars, or had its keys reordered; or the edited text would not read back as `fresh`
    // (an anchored value that aliases still name, say).
    std::string textFor(const Tree& fresh) const;
    // The edited text alone; nothing where no edit in place reads back as `fresh`.
    std::optional<std::string> editedText(const Tree& fresh) const;

private:
    std::string text_;
    YAMLLayout layout_;
    Tree tree_;
};

}  // namespace vellumbry
