#include "mcp/MCPLogEntry.h"

#include <utility>

namespace vellumbry {

MCPLogEntry::MCPLogEntry(Direction direction, std::string text, std::string summary)
    : direction(direction)
    , text(std::move(text))
    , summary(std::move(summary))
{
}

MCPLogEntry::MCPLogEntry(Direction direction, const Tree& message)
    : direction(direction)
    , text(message.jsonString(true))
{
    const Tree* method = message[std::string_view("method")];
    summary = method ? method->scalarText().value_or("") : "";
    if (summary.empty())
        summary = message[std::string_view("error")] ? "error" : "result";
    const Tree* id = message[std::string_view("id")];
    if (const auto idText = id ? id->scalarText() : std::nullopt; idText && !idText->empty())
        summary += " #" + *idText;
}

}  // namespace vellumbry
