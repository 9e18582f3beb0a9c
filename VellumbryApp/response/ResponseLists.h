#pragma once

#include "response/RowList.h"

#include "building/Header.h"
#include "pipeline/ScriptState.h"
#include "transport/SSEParser.h"
#include "transport/WSEvent.h"

#include <functional>
#include <string>
#include <vector>

namespace vellumbry::app {

class AppModel;

// The Headers tab: one row per header in the order given; its context menu copies them all.
class HeadersList : public RowList {
    Q_OBJECT
public:
    HeadersList(AppModel& model, std::vector<Header> headers, QWidget* parent = nullptr);
};

// The Tests tab: one row per result, marked passed or failed. No placeholder when empty.
class TestsList : public RowList {
    Q_OBJECT
public:
    TestsList(AppModel& model, const std::vector<TestResult>& tests, QWidget* parent = nullptr);
};

// The Console tab: the script errors, then the console lines.
class ConsoleList : public RowList {
    Q_OBJECT
public:
    ConsoleList(AppModel& model, const std::vector<LogLine>& logs, const std::vector<std::string>& errors,
        QWidget* parent = nullptr);
};

// Server-Sent Events, one row each, following the newest as they arrive; "No events yet" while
// there are none.
class EventsList : public RowList {
    Q_OBJECT
public:
    EventsList(AppModel& model, QWidget* parent = nullptr);

    // Shows these events: new ones at the end are added, ones gone from the front are removed,
    // anything else is shown anew.
    // Any list of events in arrival order that can be indexed: a stream's kept events, a vector.
    template <class Events> void setEvents(const Events& events)
    {
        showEvents(events.size(), [&events](std::size_t index) -> const SSEEvent& { return events[index]; });
    }

    // How many older events of the stream were let go; a note over the list says so.
    void setDropped(std::size_t dropped);
    // The note, shown while some were let go.
    QLabel* droppedNote() const { return note_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showEvents(std::size_t count, const std::function<const SSEEvent&(std::size_t)>& eventAt);
    void placeNote();

    std::vector<UUID> shown_;
    QLabel* note_;
};

// A WebSocket session's log, one row per event, following the newest.
class SocketEventList : public RowList {
    Q_OBJECT
public:
    SocketEventList(AppModel& model, QWidget* parent = nullptr);

    // As the events list: rows added at the end, cleared ones removed.
    void setEvents(const std::vector<WSEvent>& events);

private:
    std::vector<UUID> shown_;
};

} // namespace vellumbry::app
