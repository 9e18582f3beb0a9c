#include "model/YAMLDocument.h"

#include "model/YAMLEditor.h"
#include "model/YAMLReader.h"
#include "model/YAMLWriter.h"

namespace vellumbry {

YAMLDocument::YAMLDocument(std::string text) : text_(std::move(text))
{
    tree_ = YAMLReader::parse(text_, layout_);
}

std::string YAMLDocument::textFor(const Tree& fresh) const
{
    if (fresh == tree_)
        return text_;
    if (std::optional<std::string> edited = editedText(fresh))
        return std::move(*edited);
    return YAMLWriter::text(fresh);
}

std::optional<std::string> YAMLDocument::editedText(const Tree& fresh) const
{
    std::optional<std::string> edited = YAMLEditor::edit(text_, layout_, tree_, fresh);
    if (!edited)
        return std::nullopt;
    // The edits follow YAML's rules as far as they go; reading the result back is what shows
    // that none of them met a case they don't cover.
    try {
        if (Tree::parseYAML(*edited) == fresh)
            return edited;
    } catch (const ParseError&) {
    }
    return std::nullopt;
}

}  // namespace vellumbry
