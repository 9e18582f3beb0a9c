#pragma once

#include "base/UUID.h"
#include "model/RawValue.h"
#include "model/Tree.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry {

// One line of an MCP session's exchange log: a JSON-RPC message sent or received, a remark of
// the client, or a line a local server wrote to its standard error. Entries are made on any
// thread and handed to the session.
struct MCPLogEntry {
    // `standardError` is written "stderr".
    enum class Direction { sent, received, note, standardError };

    UUID id;
    std::chrono::system_clock::time_point date;
    Direction direction = Direction::note;
    // A message as indented JSON, or the whole text of a remark or error line.
    std::string text;
    // One short line for lists.
    std::string summary;

    MCPLogEntry() = default;
    // A new entry (fresh id, the current time) with texts the caller chose.
    MCPLogEntry(Direction direction, std::string text, std::string summary);
    // A new entry for one JSON-RPC message: its indented JSON and its summary.
    MCPLogEntry(Direction direction, const Tree& message);

    // "tools/call #7", "notifications/initialized", "result #7", "error #7", "result".
    static std::string summarize(const Tree& message);

    friend bool operator==(const MCPLogEntry&, const MCPLogEntry&) = default;
    std::size_t hash() const;
};

std::string_view rawValue(MCPLogEntry::Direction direction); // "sent", "received", "note", "stderr"
template <> struct EnumCases<MCPLogEntry::Direction> {
    static constexpr std::array all { MCPLogEntry::Direction::sent, MCPLogEntry::Direction::received,
        MCPLogEntry::Direction::note, MCPLogEntry::Direction::standardError };
};

} // namespace vellumbry

template <> struct std::hash<vellumbry::MCPLogEntry> {
    std::size_t operator()(const vellumbry::MCPLogEntry& entry) const { return entry.hash(); }
};
