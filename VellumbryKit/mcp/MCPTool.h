#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// One tool of a tools/list answer. Identified in lists by its name.
struct MCPTool {
    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> description;
    // The JSON Schema of the arguments; an empty object when the server sent none.
    Tree inputSchema = Tree::object({});
    // The annotations object as sent.
    std::optional<Tree> annotations;
    // The whole entry as sent.
    Tree raw;

    // Never fails: a missing or odd member gives the field's default.
    static MCPTool fromJSON(const Tree& json);

    // "read only", "destructive", "idempotent", "open world", for the hints that are true.
    std::vector<std::string> hintLabels() const;

    friend bool operator==(const MCPTool&, const MCPTool&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
