/*
 * Turns a stored history entry into what its detail view shows: a method label, a context line,
 * and either a rebuilt response or a note. The functions read the entry and keep no state.
 * historyOutcome decides which result applies, so it is asked before rebuiltResponse or
 * nothingCameBackText.
 */
#include "response/HistoryText.h"

#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include "pipeline/HistoryEntry.h"

#include <QDateTime>

#include <cmath>

namespace vellumbry::app {

namespace {

// The history counts seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 historyEpochInUnixSeconds = 978'307'200;

} // namespace

QString historyMethodLabel(const HistoryEntry& entry)
{
    switch (entry.request.kind) {
    case RequestKind::graphql:
        return QStringLiteral("GQL");
    case RequestKind::websocket:
        return QStringLiteral("WS");
    case RequestKind::mcp:
        return QStringLiteral("MCP");
    case RequestKind::http:
        break;
    }
    return qString(entry.request.method).toUpper();
}

QStringList historyContextParts(const HistoryEntry& entry, const QLocale& locale)
{
    // Rounded to whole milliseconds before the offset is added in integers: a date of 0.5 gives
    // 500, then 978,307,200,500.
    const auto milliseconds = static_cast<qint64>(std::llround(entry.date * 1000)) + historyEpochInUnixSeconds * 1000;
    QStringList parts { dateTimeText(QDateTime::fromMSecsSinceEpoch(milliseconds), locale) };
    if (entry.collectionName)
        parts << QStringLiteral("\u00B7 ") + qString(*entry.collectionName);
    if (entry.environmentName)
        parts << QStringLiteral("\u00B7 ") + qString(*entry.environmentName);
    return parts;
}

HistoryOutcome historyOutcome(const HistoryEntry& entry)
{
    // The status is tested first, so an entry with both a status and an error counts as a
    // response.
    if (entry.status)
        return HistoryOutcome::response;
    if (entry.error)
        return HistoryOutcome::error;
    return HistoryOutcome::nothing;
}

HTTPResponse rebuiltResponse(const HistoryEntry& entry)
{
    // An entry without a status gives status 0 instead of throwing.
    HTTPResponse response(entry.status.value_or(0));
    response.headers = entry.responseHeaders;
    response.body = entry.responseBody;
    response.timing.total = entry.duration;
    return response;
}

QString nothingCameBackText(const HistoryEntry& entry)
{
    return entry.request.kind == RequestKind::websocket ? QStringLiteral("A WebSocket connection.")
                                                        : QStringLiteral("Nothing came back.");
}

} // namespace vellumbry::app
