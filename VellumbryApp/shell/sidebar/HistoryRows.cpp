/*
 * Turns a history entry into the texts and values of its row, and words the empty line and the
 * question before clearing, working from the arguments alone.
 */
#include "HistoryRows.h"

#include "SidebarRows.h"

#include "transport/TextCoding.h"

namespace vellumbry::app {

HistoryRow historyRow(const HistoryEntry& entry)
{
    const APIRequest& request = entry.request;
    const std::string outcome = entry.status ? "status " + std::to_string(*entry.status) : "no response";
    const bool hasURL = !entry.url.empty();
    // The name moves up into the title when no address was kept, and the detail stays empty so
    // that it doesn't appear twice. An error counts as a failure just when no status came.
    return { request.methodBadge(), hasURL ? entry.url : request.name, hasURL ? request.name : std::string(),
        entry.status, !entry.status && entry.error.has_value(),
        spokenKind(request) + ", " + request.name + ", " + outcome };
}

QDateTime historyDate(const HistoryEntry& entry)
{
    const auto sent = textcoding::fromSecondsSinceReferenceDate(entry.date);
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(sent.time_since_epoch()).count());
}

std::string emptyHistoryText(std::string_view search)
{
    return search.empty() ? "Requests you send show up here." : "No matches";
}

std::string clearHistoryMessage(std::size_t entries)
{
    return "Removes the " + std::to_string(entries)
        + " requests and responses kept on this computer. This can\u2019t be undone.";
}

} // namespace vellumbry::app
