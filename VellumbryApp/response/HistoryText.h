#pragma once

#include "transport/HTTPResponse.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace vellumbry {
struct HistoryEntry;
}

namespace vellumbry::app {

inline constexpr const char* truncatedBodyNote = "Only the first 256 KB of the body is kept in history.";

// "GQL", "WS", "MCP", or the stored request's method in upper case.
QString historyMethodLabel(const HistoryEntry& entry);

// The date in the locale's format, then "· " and the collection's and the environment's names
// where the entry has them.
QStringList historyContextParts(const HistoryEntry& entry, const QLocale& locale = QLocale());

// What the detail shows under the request line: the stored response, the stored error, or a note
// that nothing came back.
enum class HistoryOutcome { response, error, nothing };
HistoryOutcome historyOutcome(const HistoryEntry& entry);

// The response as the history keeps it: status, its standard reason phrase, headers, the kept
// body and the total time; no phases, byte counts, protocol, address, events or redirects.
HTTPResponse rebuiltResponse(const HistoryEntry& entry);

// "A WebSocket connection." for a WebSocket request, else "Nothing came back.".
QString nothingCameBackText(const HistoryEntry& entry);

} // namespace vellumbry::app
