/*
 * Builds log entries and derives their summary line and hash. The message constructor prepares the
 * indented JSON and the summary, then delegates to the text constructor, the one place where a new
 * entry gets its id and time.
 */
#include "mcp/MCPLogEntry.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

#include <utility>

namespace vellumbry {

std::string_view rawValue(MCPLogEntry::Direction direction)
{
    switch (direction) {
    case MCPLogEntry::Direction::sent:
        return "sent";
    case MCPLogEntry::Direction::received:
        return "received";
    case MCPLogEntry::Direction::note:
        return "note";
    case MCPLogEntry::Direction::standardError:
        return "stderr";
    }
    return {};
}

MCPLogEntry::MCPLogEntry(Direction direction, std::string text, std::string summary)
    : id(UUID::random())
    , date(std::chrono::system_clock::now())
    , direction(direction)
    , text(std::move(text))
    , summary(std::move(summary))
{
}

// summarize can be called here, before any field exists, because it is static and reads only the
// message.
MCPLogEntry::MCPLogEntry(Direction direction, const Tree& message)
    : MCPLogEntry(direction, message.jsonString(true), summarize(message))
{
}

std::string MCPLogEntry::summarize(const Tree& message)
{
    // A method names requests and notifications. Without one the message counts as an answer, and
    // the mere presence of "error", whatever its value, decides between the two words.
    std::string summary = mcpmember::text(message, "method").value_or("");
    if (summary.empty())
        summary = message["error"] ? "error" : "result";
    const std::string id = mcpmember::text(message, "id").value_or("");
    if (!id.empty())
        summary += " #" + id;
    return summary;
}

// Mixes the same fields that the defaulted equality compares, so equal entries hash alike.
std::size_t MCPLogEntry::hash() const
{
    return fieldcoding::Hasher()
        .mix(id.hash())
        .integer(date.time_since_epoch().count())
        .raw(direction)
        .text(text)
        .text(summary)
        .result();
}

} // namespace vellumbry
