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

namespace {

// Whether an edited text reads as the tree asked for; one that does not read at all doesn't.
bool readsAs(const std::string& text, const Tree& fresh)
{
    try {
        return Tree::parseYAML(text) == fresh;
    } catch (const ParseError&) {
        return false;  // the edit met a case its rules don't cover: the writer prints the text
    }
}

}  // namespace

std::optional<std::string> YAMLDocument::editedText(const Tree& fresh) const
{
    std::optional<YAMLEditor::Edited> edited = YAMLEditor::edit(text_, layout_, tree_, fresh);
    if (!edited)
        return std::nullopt;
    // The edits follow YAML's rules as far as they go; reading the result back is what shows
    // that none of them met a case they don't cover. One value written over another in the
    // writer's own form needs no such proof, and the common save (a changed URL) no second read.
    if (edited->scalarsOnly || readsAs(edited->text, fresh))
        return std::move(edited->text);
    return std::nullopt;
}

}  // namespace vellumbry
