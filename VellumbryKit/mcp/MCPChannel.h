#pragma once

#include "base/Cancellation.h"
#include "building/Header.h"
#include "mcp/MCPLogEntry.h"
#include "model/Tree.h"

#include <functional>
#include <string>
#include <vector>

namespace vellumbry {

// Takes one exchange-log entry; called on any thread (reader threads, the caller's thread).
using MCPLog = std::function<void(const MCPLogEntry&)>;

// One way of carrying JSON-RPC messages to an MCP server: Streamable HTTP, HTTP+SSE or a local
// program. Any number of threads may send at once.
class MCPChannel {
public:
    virtual ~MCPChannel() = default;

    // Sends one request and blocks until its answer (the whole message) arrives. `id` is the
    // decimal text of the request's id; `headers` are extra HTTP headers (ignored off HTTP);
    // `timeout` is in seconds. Throws MCPTransportError, CancellationError when `cancel` fires,
    // and the HTTP client's errors.
    virtual Tree send(const Tree& message, const std::string& id, const std::vector<Header>& headers,
        double timeout, const CancelToken& cancel)
        = 0;
    // Hands one notification over; throws when that fails, and CancellationError when `cancel`
    // fires first.
    virtual void notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel) = 0;
    // Ends the transport's session; never throws.
    virtual void close() = 0;
};

// Log helpers shared by the channels.
void logNote(const MCPLog& log, std::string text, std::string summary);
void logSent(const MCPLog& log, const Tree& message);
void logReceived(const MCPLog& log, const Tree& message);

}  // namespace vellumbry
