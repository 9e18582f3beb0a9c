/*
 * Gives a transport its menu label and its URL rule; a value outside the enumerators gets an empty
 * label but counts as using a URL.
 */
#include "mcp/MCPTransportText.h"

namespace vellumbry {

std::string_view label(MCPTransport transport)
{
    switch (transport) {
    case MCPTransport::http:
        return "Streamable HTTP";
    case MCPTransport::stdio:
        return "Local Command";
    case MCPTransport::sse:
        return "HTTP+SSE (2024)";
    }
    return {};
}

bool usesURL(MCPTransport transport)
{
    return transport != MCPTransport::stdio;
}

} // namespace vellumbry
