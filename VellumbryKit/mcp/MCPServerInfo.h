#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// What the client learned about a server from its discover or initialize answer.
struct MCPServerInfo {
    // The revision agreed with the server.
    std::string protocolVersion;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> instructions;
    // The capabilities object; an empty object when the server sent none.
    Tree capabilities = Tree::object({});
    // Only the agreed revision after an initialize handshake.
    std::vector<std::string> supportedVersions;

    // A member of that key, whatever its value (false and null included).
    bool hasCapability(std::string_view key) const;
    bool isLatestRevision() const;

    friend bool operator==(const MCPServerInfo&, const MCPServerInfo&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
