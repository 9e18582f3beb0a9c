#pragma once

#include "Tabs.h"

#include "pipeline/ScriptState.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

class AppModel;
class BodyActions;
class BodyView;
class StatusLine;
class TabButton;
class UnresolvedNote;

// What came with a response besides the response itself.
struct ResponseExtras {
    std::vector<TestResult> tests;
    std::vector<LogLine> logs;
    std::vector<std::string> scriptErrors;
    bool skippedScripts = false;
    std::vector<std::string> unresolved;
    // An error reported together with the response.
    std::optional<std::string> error;
    // The user stopped the event stream the response holds.
    bool stopped = false;
};

// One response shown whole: its status line, the tab row with the body actions, the error line
// and the note on unresolved variables when there are any, and the view of the chosen tab. The
// chosen tab is the app's one choice; a tab this response does not offer falls back without
// changing that choice. A tab's view is made afresh each time its tab comes up. Main thread only.
class ResponseContent : public QWidget {
    Q_OBJECT
public:
    // `bodyRaw`: the first Body view shows Raw, not Pretty (a send again keeps what the reader
    // chose for the response before); a Body view made later starts at Pretty.
    ResponseContent(AppModel& model, std::shared_ptr<const HTTPResponse> response, ResponseExtras extras,
        QWidget* parent = nullptr, bool bodyRaw = false);

    const std::vector<ResponseTab>& tabs() const { return tabs_; }
    ResponseTab currentTab() const;
    // A tab button's action: the app's choice changes only when it differs, so choosing the tab
    // already chosen tells no one.
    void select(ResponseTab tab);

    const HTTPResponse& response() const { return *response_; }
    StatusLine* statusLine() const { return statusLine_; }
    TabButton* tabButton(ResponseTab tab) const;
    BodyActions* bodyActions() const { return bodyActions_; }
    QLabel* errorLine() const { return errorLine_; }
    UnresolvedNote* unresolvedNote() const { return unresolvedNote_; }
    // The view of the current tab.
    QWidget* tabView() const { return tabView_; }
    // The view of the current tab when that is the Body tab.
    BodyView* bodyView() const;

private:
    void showCurrentTab();
    QWidget* makeTabView(ResponseTab tab);

    AppModel& model_;
    std::shared_ptr<const HTTPResponse> response_;
    ResponseExtras extras_;
    std::vector<ResponseTab> tabs_;
    std::map<ResponseTab, TabButton*> buttons_;
    StatusLine* statusLine_ = nullptr;
    BodyActions* bodyActions_ = nullptr;
    QLabel* errorLine_ = nullptr;
    UnresolvedNote* unresolvedNote_ = nullptr;
    QWidget* tabView_ = nullptr;
    std::optional<ResponseTab> shownTab_;
    bool bodyRaw_;
};

} // namespace vellumbry::app
