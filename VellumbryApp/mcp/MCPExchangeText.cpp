/*
 * Turns log entries into the words, symbols and colours of the message list and into JSON text for
 * copying. Nothing is stored between calls. word() supplies both the fallback of listedText() and
 * the direction field of jsonLine(), and jsonLines() joins the results of jsonLine().
 */
#include "mcp/MCPExchangeText.h"

#include "building/Interpolator.h"
#include "widgets/Colors.h"

namespace vellumbry::app {

std::string_view MCPExchangeText::word(MCPLogEntry::Direction direction)
{
    return rawValue(direction);
}

std::string_view MCPExchangeText::symbol(MCPLogEntry::Direction direction)
{
    switch (direction) {
    case MCPLogEntry::Direction::sent:
        return "arrow.up.right";
    case MCPLogEntry::Direction::received:
        return "arrow.down.left";
    case MCPLogEntry::Direction::note:
        return "info.circle";
    // Leaves the switch for the shared last return, so a value outside the enumerators gets a
    // result too.
    case MCPLogEntry::Direction::standardError:
        break;
    }
    return "terminal";
}

ThemeColor MCPExchangeText::symbolColor(MCPLogEntry::Direction direction)
{
    switch (direction) {
    case MCPLogEntry::Direction::sent:
        return SystemColor::blue;
    case MCPLogEntry::Direction::received:
        return SystemColor::green;
    case MCPLogEntry::Direction::note:
        return ThemeColor::secondaryText();
    case MCPLogEntry::Direction::standardError:
        break;
    }
    return SystemColor::orange;
}

std::string MCPExchangeText::listedText(const MCPLogEntry& entry)
{
    return entry.summary.empty() ? std::string(word(entry.direction)) : entry.summary;
}

// The result points into the log passed in, so it must not be kept across a change of that log. A
// selection that is no longer found falls through to the last entry.
const MCPLogEntry* MCPExchangeText::shownEntry(
    const std::vector<MCPLogEntry>& log, const std::optional<UUID>& selection)
{
    if (selection) {
        for (const MCPLogEntry& entry : log) {
            if (entry.id == *selection)
                return &entry;
        }
    }
    return log.empty() ? nullptr : &log.back();
}

std::string MCPExchangeText::jsonLine(const MCPLogEntry& entry)
{
    const bool message
        = entry.direction == MCPLogEntry::Direction::sent || entry.direction == MCPLogEntry::Direction::received;
    // Stays empty for a note or standard error, even when its text happens to be JSON, and after a
    // failed parse. The entry then goes out under "text".
    std::optional<Tree> parsed;
    if (message) {
        try {
            parsed = Tree::parseJSON(entry.text);
        } catch (const ParseError&) {
            // A message that reached the log unreadable (cut short by its server) is kept as text.
        }
    }
    Tree line = Tree::object({
        { "direction", Tree::string(std::string(word(entry.direction))) },
        { "date", Tree::string(isoTimestamp(entry.date)) },
    });
    if (parsed)
        line.setValue(std::move(*parsed), "message");
    else
        line.setValue(Tree::string(entry.text), "text");
    // JSON escapes line feeds inside strings, so an entry with a text of several lines still takes
    // one line.
    return line.jsonString(false);
}

std::string MCPExchangeText::jsonLines(const std::vector<MCPLogEntry>& log)
{
    std::string lines;
    for (const MCPLogEntry& entry : log) {
        // The separator goes before every entry but the first, so there is no line feed at the end
        // and an empty log gives empty text.
        if (!lines.empty())
            lines += '\n';
        lines += jsonLine(entry);
    }
    return lines;
}

} // namespace vellumbry::app
