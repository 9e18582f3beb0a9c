#pragma once

#include "pipeline/HistoryEntry.h"

#include <QDateTime>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// What one row of the history list shows of an entry: decided here, drawn by the list.
struct HistoryRow {
    // The stored request's badge, as the collection tree writes it.
    std::string badge;
    // Beside the badge, the address the request was sent to, which tells sends of one request
    // (or of many a "New Request") apart; the request's name where none was kept.
    std::string title;
    // Under it, beside the time it was sent: the request's name, when the title is the address.
    std::string detail;
    // The status code at the right; without one, a warning sign when the send failed with an
    // error, else nothing.
    std::optional<int> status;
    bool failed = false;
    // What a screen reader says for the row.
    std::string accessibleName;

    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

HistoryRow historyRow(const HistoryEntry& entry);

// When the entry was sent.
QDateTime historyDate(const HistoryEntry& entry);

// The line laid over the list while it shows no entry: the search text as typed decides, so a
// search of spaces over an empty history says "No matches".
std::string emptyHistoryText(std::string_view search);

inline constexpr std::string_view clearHistoryTitle = "Clear all history?";
inline constexpr std::string_view clearHistoryButton = "Clear History";
// The question before clearing counts every entry, whatever the search shows.
std::string clearHistoryMessage(std::size_t entries);

} // namespace vellumbry::app
