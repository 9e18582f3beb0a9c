#pragma once

#include "model/MCPSettings.h"

#include <string_view>

namespace vellumbry {

// How the transport menu names a transport: "Streamable HTTP", "Local Command", "HTTP+SSE (2024)".
std::string_view label(MCPTransport transport);
// True for the two transports that reach the server over HTTP at the request's URL.
bool usesURL(MCPTransport transport);

} // namespace vellumbry
