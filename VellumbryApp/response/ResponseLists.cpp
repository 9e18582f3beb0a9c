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

}  // namespace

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
    setRows({});
}

void EventsList::showEvents(const std::vector<const SSEEvent*>& events)
{
    // The events that were already shown, once the oldest ones have gone from the front.
    std::size_t gone = 0;
    if (!events.empty()) {
        const auto first = std::find(shown_.begin(), shown_.end(), events.front()->id);
        gone = first == shown_.end() ? shown_.size() : static_cast<std::size_t>(first - shown_.begin());
    } else {
        gone = shown_.size();
    }
    std::size_t kept = shown_.size() - gone;
    const bool continues = kept <= events.size()
        && std::equal(shown_.begin() + static_cast<std::ptrdiff_t>(gone), shown_.end(), events.begin(),
            [](const UUID& id, const SSEEvent* event) { return id == event->id; });

    std::vector<ListRow> added;
    if (!continues) {
        kept = 0;
        shown_.clear();
    } else if (gone > 0) {
        removeFirstRows(static_cast<int>(gone));
        shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    for (std::size_t index = kept; index < events.size(); ++index) {
        added.push_back(eventRow(*events[index]));
        shown_.push_back(events[index]->id);
    }
    if (!continues)
        setRows(std::move(added));
    else
        appendRows(std::move(added));
}

}  // namespace vellumbry::app
