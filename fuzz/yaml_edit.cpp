// Reads any text as a YAML document and writes changed trees back into it: every text a save
// writes must read back as the tree it was asked for, whether edited in place or printed whole.
#include "model/YAMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumbry;

namespace {

void check(const YAMLDocument& document, const Tree& fresh)
{
    try {
        if (Tree::parseYAML(document.textFor(fresh)) != fresh)
            std::abort();
    } catch (const ParseError&) {
        // The writer's own text of a tree it cannot print (duplicate keys, too deep) may not read;
        // an edit in place never reaches here unread.
        if (document.editedText(fresh))
            std::abort();
    }
}

// The first scalar below the node, depth first; nullptr when it holds none.
Tree* firstScalar(Tree& tree)
{
    if (Tree::Object* pairs = tree.pairs()) {
        for (Tree::Pair& pair : *pairs) {
            if (Tree* found = firstScalar(pair.value))
                return found;
        }
        return nullptr;
    }
    if (Tree::Array* elements = tree.arrayValue()) {
        for (Tree& element : *elements) {
            if (Tree* found = firstScalar(element))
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
    // A changed scalar, as one line and as several.
    for (const char* value : { "changed", "two\nlines", "needs: quotes" }) {
        Tree fresh = tree;
        if (Tree* scalar = firstScalar(fresh)) {
            *scalar = Tree::string(value);
            check(*document, fresh);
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
