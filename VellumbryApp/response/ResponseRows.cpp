/*
 * Turns headers, test results, console lines, stream events and socket entries into the ListRow
 * values a RowList shows. Each builder converts its strings to QString, fills the visible parts of
 * the row, and then sets two texts nobody sees drawn: accessibleName, which the list gives to
 * screen readers, and copyText, which it puts on the clipboard. Symbol and colour say nothing to a
 * screen reader, so a word such as "Failed" or "Warning" stands in for them there. The functions
 * keep no state, and the locale for times comes from the caller.
 */
#include "response/ResponseRows.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include <QDateTime>

#include <chrono>

namespace vellumbry::app {

namespace {

constexpr int headerNameWidth = 190;

// Anything finer than a millisecond is dropped, which is as fine as QDateTime goes. The QDateTime
// made here is in local time, so the row shows the reader's own time zone.
QString timeText(std::chrono::system_clock::time_point when, const QLocale& locale)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return timeOfDayText(QDateTime::fromMSecsSinceEpoch(milliseconds), locale);
}

// Several texts read as one element.
QString combined(const QStringList& parts)
{
    // Empty parts are skipped so that no stray comma is read: "message", an empty id, "10:02" and
    // "hi" give "message, 10:02, hi".
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present << part;
    }
    return present.join(QStringLiteral(", "));
}

} // namespace

ListRow headerRow(const Header& header)
{
    ListRow row;
    const QString name = qString(header.name);
    const QString value = qString(header.value);
    row.label = RowText { name, TextStyle::code, QFont::Medium };
    // A fixed column makes the values line up from row to row; a longer name wraps inside it.
    row.labelWidth = headerNameWidth;
    row.texts.push_back(RowText { value, TextStyle::code, QFont::Normal, ThemeColor::secondaryText() });
    row.accessibleName = combined({ name, value });
    // The same form as a line of allHeadersText, so copying every row by selection gives the same
    // text as copying all headers.
    row.copyText = name + QStringLiteral(": ") + value;
    return row;
}

QString allHeadersText(const std::vector<Header>& headers)
{
    std::string text;
    for (std::size_t index = 0; index < headers.size(); ++index) {
        // The line feed goes before each header but the first: two headers give "A: 1", a feed,
        // "B: 2", and an empty list gives an empty text.
        if (index > 0)
            text += '\n';
        text += headers[index].name + ": " + headers[index].value;
    }
    return qString(text);
}

ListRow testRow(const TestResult& result)
{
    ListRow row;
    const QString word = result.passed ? QStringLiteral("Passed") : QStringLiteral("Failed");
    row.symbol = result.passed ? RowSymbol { "checkmark.circle.fill", successColor }
                               : RowSymbol { "xmark.circle.fill", errorColor };
    const QString name = qString(result.name);
    row.texts.push_back(RowText { name });
    row.accessibleName = word + QStringLiteral(": ") + name;
    row.copyText = word + QStringLiteral(": ") + name;
    // With a message the spoken and copied texts grow the same way, for example "Failed: status is
    // 200, got 404".
    if (result.message) {
        const QString message = qString(*result.message);
        row.texts.push_back(RowText { message, TextStyle::callout, QFont::Normal, ThemeColor::secondaryText() });
        row.accessibleName += QStringLiteral(", ") + message;
        row.copyText += QStringLiteral(", ") + message;
    }
    return row;
}

std::vector<ListRow> consoleRows(const std::vector<LogLine>& logs, const std::vector<std::string>& errors)
{
    std::vector<ListRow> rows;
    rows.reserve(logs.size() + errors.size());
    for (const std::string& error : errors) {
        ListRow row;
        const QString text = qString(error);
        row.symbol = RowSymbol { "exclamationmark.octagon", errorColor };
        row.texts.push_back(RowText { text, TextStyle::code, QFont::Normal, errorColor });
        row.accessibleName = text;
        row.copyText = text;
        rows.push_back(std::move(row));
    }
    for (const LogLine& line : logs) {
        ListRow row;
        const QString text = qString(line.text);
        ThemeColor color = ThemeColor::text();
        // The plain text is the default; the two known levels below replace the name and the
        // colour together.
        row.accessibleName = text;
        if (line.level == "error") {
            color = errorColor;
            row.accessibleName = QStringLiteral("Error: ") + text;
        } else if (line.level == "warn") {
            color = warningColor;
            row.accessibleName = QStringLiteral("Warning: ") + text;
        }
        row.texts.push_back(RowText { text, TextStyle::code, QFont::Normal, color });
        // The copy stays as logged; the "Error: " or "Warning: " prefix is only spoken.
        row.copyText = text;
        rows.push_back(std::move(row));
    }
    return rows;
}

ListRow eventRow(const SSEEvent& event, const QLocale& locale)
{
    ListRow row;
    const QString type = qString(event.event);
    const QString data = qString(event.data);
    const QString time = timeText(event.received, locale);
    row.heading.push_back(RowText { type, TextStyle::caption, QFont::DemiBold, SystemColor::blue });
    QString id;
    // An empty id counts as none. `id` then stays empty, and combined() leaves it out of the
    // spoken name.
    if (event.lastEventID && !event.lastEventID->empty()) {
        id = QStringLiteral("id ") + qString(*event.lastEventID);
        row.heading.push_back(RowText { id, TextStyle::caption, QFont::Normal, ThemeColor::secondaryText() });
    }
    row.headingEnd = RowText { time, TextStyle::caption, QFont::Normal, ThemeColor::secondaryText() };
    row.texts.push_back(RowText { data, TextStyle::code });
    row.accessibleName = combined({ type, id, time, data });
    row.copyText = data;
    return row;
}

QString socketEventWord(WSEvent::Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind is added; the return after
    // the switch covers a value outside the enumeration.
    switch (kind) {
    case WSEvent::Kind::connected:
        return QStringLiteral("Connected");
    case WSEvent::Kind::sent:
        return QStringLiteral("Sent");
    case WSEvent::Kind::received:
        return QStringLiteral("Received");
    case WSEvent::Kind::closed:
        return QStringLiteral("Closed");
    case WSEvent::Kind::error:
        return QStringLiteral("Error");
    }
    return {};
}

namespace {

RowSymbol socketEventSymbol(WSEvent::Kind kind)
{
    switch (kind) {
    case WSEvent::Kind::connected:
        return { "link", SystemColor::teal };
    case WSEvent::Kind::sent:
        return { "arrow.up.circle.fill", SystemColor::blue };
    case WSEvent::Kind::received:
        return { "arrow.down.circle.fill", SystemColor::green };
    case WSEvent::Kind::closed:
        return { "xmark.circle", ThemeColor::secondaryText() };
    case WSEvent::Kind::error:
        return { "exclamationmark.triangle.fill", SystemColor::orange };
    }
    return {};
}

} // namespace

ListRow socketEventRow(const WSEvent& event, const QLocale& locale)
{
    ListRow row;
    const QString text = qString(event.text);
    row.symbol = socketEventSymbol(event.kind);
    row.texts.push_back(RowText { text, TextStyle::code });
    // `end` shares the first line with the text, unlike headingEnd, which sits on a line above it;
    // the text is laid out narrower to keep clear of it.
    row.end = RowText { timeText(event.date, locale), TextStyle::caption, QFont::Normal, ThemeColor::secondaryText() };
    row.accessibleName = socketEventWord(event.kind) + QStringLiteral(": ") + text;
    row.copyText = text;
    return row;
}

} // namespace vellumbry::app
