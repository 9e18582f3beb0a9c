#include "response/ResponseLists.h"

#include "response/ResponseRows.h"

#include "AppModel.h"
#include "widgets/PlainText.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

void copyThroughModel(RowList& list, AppModel& model)
{
    list.setCopier([&model](const QString& text) { model.copyText(utf8(text)); });
}

// Brings the list to the rows of `ids`: rows whose ids left the front are removed and new ids at
// the end are added, so a growing log costs only its new rows; anything else is shown anew.
void syncRows(RowList& list, std::vector<UUID>& shown, const std::vector<UUID>& ids,
    const std::function<ListRow(std::size_t)>& make)
{
    std::size_t gone = shown.size();
    if (!ids.empty()) {
        const auto first = std::find(shown.begin(), shown.end(), ids.front());
        gone = static_cast<std::size_t>(first - shown.begin());
    }
    std::size_t kept = shown.size() - gone;
    const bool continues
        = kept <= ids.size() && std::equal(shown.begin() + static_cast<std::ptrdiff_t>(gone), shown.end(), ids.begin());
    if (!continues) {
        kept = 0;
        shown.clear();
    } else if (gone > 0) {
        list.removeFirstRows(static_cast<int>(gone));
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    std::vector<ListRow> added;
    added.reserve(ids.size() - kept);
    for (std::size_t index = kept; index < ids.size(); ++index) {
        added.push_back(make(index));
        shown.push_back(ids[index]);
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
{
    copyThroughModel(*this, model);
    setFollowsNewest(true);
    setPlaceholder(QStringLiteral("No events yet"));
    setAccessibleName(QStringLiteral("Events"));
}

void EventsList::showEvents(const std::vector<const SSEEvent*>& events)
{
    std::vector<UUID> ids;
    ids.reserve(events.size());
    for (const SSEEvent* event : events)
        ids.push_back(event->id);
    syncRows(*this, shown_, ids, [&events](std::size_t index) { return eventRow(*events[index]); });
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
    std::vector<UUID> ids;
    ids.reserve(events.size());
    for (const WSEvent& event : events)
        ids.push_back(event.id);
    syncRows(*this, shown_, ids, [&events](std::size_t index) { return socketEventRow(events[index]); });
}

} // namespace vellumbry::app
