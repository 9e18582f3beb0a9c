#pragma once

#include "base/UUID.h"
#include "mcp/MCPLogEntry.h"
#include "widgets/ThemeColor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// The rules of the Exchange tab: how a log entry is listed, which entry the detail area shows,
// and the copy of the whole log.
struct MCPExchangeText {
    // "sent", "received", "note", "stderr"
    static std::string_view word(MCPLogEntry::Direction direction);
    static std::string_view symbol(MCPLogEntry::Direction direction);
    static ThemeColor symbolColor(MCPLogEntry::Direction direction);
    // The entry's summary, or its direction's word when it has none.
    static std::string listedText(const MCPLogEntry& entry);

    // The selected entry while it is in the log; else the newest; none for an empty log.
    static const MCPLogEntry* shownEntry(const std::vector<MCPLogEntry>& log, const std::optional<UUID>& selection);
    static constexpr std::string_view noEntry = "Choose a message to see it whole.";

    // JSON Lines: one compact JSON object per entry, oldest first, joined by line feeds. A
    // message entry carries the message itself under "message"; a note or a line of standard
    // error its text under "text".
    static std::string jsonLines(const std::vector<MCPLogEntry>& log);
    static std::string jsonLine(const MCPLogEntry& entry);
};

} // namespace vellumbry::app
