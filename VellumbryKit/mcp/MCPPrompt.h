#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// One prompt of a prompts/list answer. Identified in lists by its name.
struct MCPPrompt {
    struct Argument {
        std::string name;
        std::optional<std::string> description;
        bool required = false;

        friend bool operator==(const Argument&, const Argument&) = default;
        std::size_t hash() const;
    };

    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::vector<Argument> arguments;

    // Never fails.
    static MCPPrompt fromJSON(const Tree& json);

    friend bool operator==(const MCPPrompt&, const MCPPrompt&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
