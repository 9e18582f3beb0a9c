// Reads any text as YAML; whatever reads must write as YAML that reads back as the same tree.
#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vellumbry::ParseError;
    using vellumbry::Tree;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tree tree;
    try {
        tree = Tree::parseYAML(text);
    } catch (const ParseError&) {
        return 0;
    }
    // Written text that fails to read or reads differently is a writer fault: let it crash.
    if (Tree::parseYAML(tree.yamlText()) != tree)
        std::abort();
    return 0;
}
