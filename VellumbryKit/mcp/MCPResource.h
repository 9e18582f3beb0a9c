#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vellumbry {

// One resource of a resources/list answer. Identified in lists by its URI.
struct MCPResource {
    std::string uri;
    // The URI when the server gave no name.
    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> mimeType;

    // Never fails.
    static MCPResource fromJSON(const Tree& json);

    friend bool operator==(const MCPResource&, const MCPResource&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
