/*
 * Wraps notes and JSON-RPC messages in log entries; an empty log is skipped, since calling an
 * empty std::function would throw std::bad_function_call.
 */
#include "mcp/MCPChannel.h"

#include <utility>

namespace vellumbry {

void logNote(const MCPLog& log, std::string text, std::string summary)
{
    if (log)
        log(MCPLogEntry(MCPLogEntry::Direction::note, std::move(text), std::move(summary)));
}

void logSent(const MCPLog& log, const Tree& message)
{
    if (log)
        log(MCPLogEntry(MCPLogEntry::Direction::sent, message));
}

void logReceived(const MCPLog& log, const Tree& message)
{
    if (log)
        log(MCPLogEntry(MCPLogEntry::Direction::received, message));
}

}  // namespace vellumbry
