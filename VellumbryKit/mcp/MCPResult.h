#pragma once

#include "mcp/MCPContent.h"
#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vellumbry {

// The answer of tools/call, resources/read or prompts/get.
struct MCPResult {
    std::vector<MCPContent> content;
    // The tool reported a failure.
    bool isError = false;
    // "structuredContent" as sent.
    std::optional<Tree> structured;
    // Present only for an "input_required" result.
    std::optional<Tree> inputRequests;
    // The whole value it was read from.
    Tree raw;

    // Never fails.
    static MCPResult fromJSON(const Tree& json);

    friend bool operator==(const MCPResult&, const MCPResult&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
