#pragma once

#include <exception>
#include <string>

namespace vellumbry {

// The one sentence the user reads when a send fails, for every error a send can end with. The
// request runner words its outcomes with it; the WebSocket connection, the API tools and the MCP
// client reach it here without pulling in the script machinery.
namespace SendFailure {

// Failures on the wire get sentences that name the host and say what to try; every other
// error (a BuildError, say) gives its own what().
std::string message(const std::exception& error);
std::string message(const std::exception_ptr& error);

// A send that found no route while the server is on a private address of the user's own
// network (not loopback): a firewall or sandbox keeps the app off the local network.
bool isLocalNetworkBlocked(const std::exception& error);
bool isLocalNetworkBlocked(const std::exception_ptr& error);

} // namespace SendFailure

} // namespace vellumbry
