// Reads any bytes as JSON; whatever reads must survive writing in both forms unchanged, and
// the pretty-printer must agree with the writer.

#include "model/JSONFormatter.h"
#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using vellumbry::ParseError;
using vellumbry::Tree;
using vellumbry::JSONFormatter::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Tree tree;
    try {
        tree = Tree::parseJSON(bytes);
    } catch (const ParseError&) {
        return 0;
    }
    const std::string compact = tree.jsonString(false);
    const std::string pretty = tree.jsonString(true);
    if (Tree::parseJSON(compact) != tree || Tree::parseJSON(pretty) != tree)
        std::abort();
    if (format(bytes) != pretty)
        std::abort();
    // Our own output is valid UTF-8 JSON, so reading it as outside bytes changes nothing.
    if (Tree::parseJSONData(compact) != tree)
        std::abort();
    return 0;
}
