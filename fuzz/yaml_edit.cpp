// Reads any text as a YAML document and writes changed trees back into it: every text edited in
// place must read back as the tree it was asked for.
#include "model/YAMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumbry;

namespace {

// An edit in place must read back as the tree asked for. Where there is none, the writer prints
// the tree, which the yaml target checks.
void check(const YAMLDocument& document, const Tree& fresh)
{
    const std::optional<std::string> edited = document.editedText(fresh);
    if (!edited)
        return;
    try {
        if (Tree::parseYAML(*edited) != fresh)
            std::abort();
    } catch (const ParseError&) {
        std::abort();
    }
}

// The first (or last) scalar below the node, depth first; nullptr when it holds none.
Tree* scalarAt(Tree& tree, bool last)
{
    if (Tree::Object* pairs = tree.pairs()) {
        for (std::size_t index = 0; index < pairs->size(); ++index) {
            if (Tree* found = scalarAt((*pairs)[last ? pairs->size() - 1 - index : index].value, last))
                return found;
        }
        return nullptr;
    }
    if (Tree::Array* elements = tree.arrayValue()) {
        for (std::size_t index = 0; index < elements->size(); ++index) {
            if (Tree* found = scalarAt((*elements)[last ? elements->size() - 1 - index : index], last))
                return found;
        }
        return nullptr;
    }
    return &tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<YAMLDocument> document;
    try {
        document.emplace(std::string(text));
    } catch (const ParseError&) {
        return 0;
    }
    const Tree& tree = document->tree();
    // A changed scalar, first or last: one line, several, one that needs quotes, a number.
    for (const bool last : { false, true }) {
        for (const Tree& value : { Tree::string("changed"), Tree::string("two\nlines"), Tree::string("needs: quotes"),
                 Tree::string("it's"), Tree(std::int64_t { 7 }) }) {
            Tree fresh = tree;
            if (Tree* scalar = scalarAt(fresh, last)) {
                *scalar = value;
                check(*document, fresh);
            }
        }
    }
    // A member removed, a member added, an element added.
    if (const Tree::Object* pairs = tree.pairs(); pairs && !pairs->empty()) {
        Tree fewer = tree;
        fewer.pairs()->erase(fewer.pairs()->begin());
        check(*document, fewer);
        Tree more = tree;
        more.setValue(Tree::object({ Tree::Pair { "added", Tree::string("value") } }), "settings");
        check(*document, more);
        for (const Tree::Pair& pair : *pairs) {
            if (pair.value.arrayValue() && !pair.value.arrayValue()->empty()) {
                Tree longer = tree;
                Tree::Array& elements = *(*longer[pair.key]).arrayValue();
                elements.push_back(elements.front());
                check(*document, longer);
                break;
            }
        }
    }
    return 0;
}
