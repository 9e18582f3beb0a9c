#pragma once

// The everything server of the MCP peers (tests/peers/mcp), for the window tests.

#include "app/MCPPeers.h"

#include <filesystem>
#include <string>

namespace vellumbry::app::testing {

inline std::filesystem::path everything()
{
    return mcpPeers() / "node_modules" / "@modelcontextprotocol" / "server-everything" / "dist" / "index.js";
}

// `node everything-local.mjs streamableHttp`: the everything server on 127.0.0.1, a port the
// system picks.
class EverythingHTTP : public MCPHTTPPeer {
public:
    explicit EverythingHTTP(const std::string& node)
        : MCPHTTPPeer(node, { "everything-local.mjs", "streamableHttp" })
    {
    }
    // Empty when the server did not come up.
    std::string url() const { return listening() ? MCPHTTPPeer::url() : std::string(); }
};

} // namespace vellumbry::app::testing
