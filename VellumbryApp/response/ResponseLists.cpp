/*
 * Fills row lists from response data in two ways. Headers, tests and console rows are built once,
 * in the constructors, while the two event lists are brought up to date repeatedly through
 * syncRows. For that they keep the ids of their rows in shown_, which must stay in step with the
 * rows themselves. The lists copy through the app model, which they hold by reference, so it has
 * to outlive them.
 */
#include "response/ResponseLists.h"

#include "response/ResponseRows.h"

#include "AppModel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include "transport/KeptEvents.h"

#include <QLabel>

#include <algorithm>

namespace vellumbry::app {

namespace {

void copyThroughModel(RowList& list, AppModel& model)
{
    list.setCopier([&model](const QString& text) { model.copyText(utf8(text)); });
}

// Brings the list to `count` rows whose ids `idAt` gives: rows whose ids left the front are
// removed and new ones at the end added, so a growing log costs only its new rows; anything else
// is shown anew. Events are only ever appended or dropped from the front, each with an id of its
// own, so a list that still starts and ends where it did has kept every row between.
void syncRows(RowList& list, std::vector<UUID>& shown, std::size_t count,
    const std::function<const UUID&(std::size_t)>& idAt, const std::function<ListRow(std::size_t)>& make)
{
    // With no events, every shown row counts as gone. The same holds when the first new id is not
    // found, because the search then ends at the end of the list.
    std::size_t gone = shown.size();
    if (count > 0) {
        const auto first = std::find(shown.begin(), shown.end(), idAt(0));
        gone = static_cast<std::size_t>(first - shown.begin());
    }
    std::size_t kept = shown.size() - gone;
    // With A B C D shown and C D E given, two rows are gone, two are kept, and the second new id
    // is D, the last one shown: A and B are removed and E is added. With A B C shown and A C
    // given, three kept rows exceed the two events, so the list is rebuilt. Testing for zero first
    // also keeps back() from being called on an empty list.
    const bool continues = kept == 0 || (kept <= count && idAt(kept - 1) == shown.back());
    if (!continues) {
        kept = 0;
        shown.clear();
    } else if (gone > 0) {
        list.removeFirstRows(static_cast<int>(gone));
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    std::vector<ListRow> added;
    // The subtraction cannot wrap: kept is either zero or was checked against count above.
    added.reserve(count - kept);
    for (std::size_t index = kept; index < count; ++index) {
        added.push_back(make(index));
        shown.push_back(idAt(index));
    }
    if (continues)
        list.appendRows(std::move(added));
    else
        list.setRows(std::move(added));
}

} // namespace

HeadersList::HeadersList(AppModel& model, std::vector<Header> headers, QWidget* parent)
    : RowList(parent)
{
    copyThroughModel(*this, model);
    std::vector<ListRow> rows;
    rows.reserve(headers.size());
    for (const Header& header : headers)
        rows.push_back(headerRow(header));
    setRows(std::move(rows));
    // The headers are moved only after the rows were made from them. The menu action owns them
    // from then on, since it runs long after the constructor has returned.
    setContextMenuItems({ { QStringLiteral("Copy All Headers"),
        [&model, headers = std::move(headers)] { model.copyText(utf8(allHeadersText(headers))); } } });
    setAccessibleName(QStringLiteral("Headers"));
}

TestsList::TestsList(AppModel& model, const std::vector<TestResult>& tests, QWidget* parent)
    : RowList(parent)
{
    copyThroughModel(*this, model);
    std::vector<ListRow> rows;
    rows.reserve(tests.size());
    for (const TestResult& result : tests)
        rows.push_back(testRow(result));
    setRows(std::move(rows));
    setAccessibleName(QStringLiteral("Tests"));
}

ConsoleList::ConsoleList(
    AppModel& model, const std::vector<LogLine>& logs, const std::vector<std::string>& errors, QWidget* parent)
    : RowList(parent)
{
    copyThroughModel(*this, model);
    setRows(consoleRows(logs, errors));
    setAccessibleName(QStringLiteral("Console"));
}

EventsList::EventsList(AppModel& model, QWidget* parent)
    : RowList(parent)
    , note_(plainLabel(QString(), this))
{
    copyThroughModel(*this, model);
    setFollowsNewest(true);
    setPlaceholder(QStringLiteral("No events yet"));
    setAccessibleName(QStringLiteral("Events"));
    note_->setObjectName(QStringLiteral("droppedNote"));
    note_->setContentsMargins(12, 6, 12, 6);
    note_->setFont(styledFont(TextStyle::callout, font()));
    tintText(note_, ThemeColor::secondaryText());
    note_->hide();
}

void EventsList::setDropped(std::size_t dropped)
{
    const std::optional<std::string> note = KeptEvents::droppedNote(dropped);
    // Repeated calls that would leave a visible note with the same text stop here, so a live
    // stream does not set the margins anew at each refresh.
    if (note_->isVisible() == note.has_value() && (!note || note_->text() == qString(*note)))
        return;
    // Over the rows, in room of its own: the first kept event stays in sight under it.
    note_->setText(note ? qString(*note) : QString());
    note_->setVisible(note.has_value());
    setViewportMargins(0, note ? note_->sizeHint().height() : 0, 0, 0);
    placeNote();
}

void EventsList::resizeEvent(QResizeEvent* event)
{
    RowList::resizeEvent(event);
    placeNote();
}

void EventsList::placeNote()
{
    // The rectangle inside the frame, whose top strip the viewport margin leaves free; the height
    // is the same size hint that the margin was set from.
    const QRect inside = contentsRect();
    note_->setGeometry(inside.left(), inside.top(), inside.width(), note_->sizeHint().height());
}

void EventsList::showEvents(std::size_t count, const std::function<const SSEEvent&(std::size_t)>& eventAt)
{
    // The first lambda names its return type to hand out a reference to the event's own id. A
    // deduced type would be a copy, and the reference that std::function returns would dangle.
    syncRows(
        *this, shown_, count, [&eventAt](std::size_t index) -> const UUID& { return eventAt(index).id; },
        [&eventAt](std::size_t index) { return eventRow(eventAt(index)); });
}

SocketEventList::SocketEventList(AppModel& model, QWidget* parent)
    : RowList(parent)
{
    copyThroughModel(*this, model);
    setFollowsNewest(true);
    setAccessibleName(QStringLiteral("Log"));
}

void SocketEventList::setEvents(const std::vector<WSEvent>& events)
{
    // An empty log removes all rows, and events that arrive after that are appended as usual.
    syncRows(
        *this, shown_, events.size(), [&events](std::size_t index) -> const UUID& { return events[index].id; },
        [&events](std::size_t index) { return socketEventRow(events[index]); });
}

} // namespace vellumbry::app
