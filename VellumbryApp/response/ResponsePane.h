#pragma once

#include "response/PaneContent.h"

#include "base/UUID.h"
#include "widgets/KeptFocus.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QPushButton;

namespace vellumbry::app {

class AppModel;
class EmptyStatePanel;
class ErrorView;
class EventsList;
class ResponseContent;
class RunState;
class Workspace;

// The response side of an HTTP or GraphQL request, drawn from the request's run state alone:
// "Sending…" with Cancel, the events of a stream as they arrive with Stop, the response, why
// there is none, or the prompt to send. It follows the run state; what it shows is made anew only
// when the state moves on to another send or another kind of content, so a stream's rows are
// added, never redrawn, and a Body tab is not rendered twice for one response. A send again keeps
// where the focus was and whether the body was read Pretty or Raw. Main thread only.
class ResponsePane : public QWidget {
    Q_OBJECT
public:
    ResponsePane(AppModel& model, Workspace& workspace, std::string requestID, QWidget* parent = nullptr);

    PaneContent shownContent() const { return shown_ ? shown_->content : PaneContent::empty; }
    // What is on screen; each present only while its content is shown.
    ResponseContent* responseContent() const { return response_; }
    EventsList* liveEvents() const { return liveEvents_; }
    ErrorView* errorView() const { return error_; }
    EmptyStatePanel* prompt() const { return prompt_; }
    // Cancel while sending, Stop while streaming.
    QPushButton* cancelButton() const { return cancel_; }

private:
    // Which send's content is on screen, and of what kind.
    struct Shown {
        PaneContent content;
        UUID token;
        std::optional<std::string> error;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void follow();
    // Puts the focus that was in the content going away into `view`, the content coming.
    void carryFocus(const std::optional<KeptFocus>& focused, PaneContent from, QWidget& view);
    // Tells screen readers how the send ended, as the pane shows it.
    void tellOutcome(bool cancelled);
    void showLiveEventsLater();
    QWidget* makeContent(PaneContent content);
    QWidget* sendingView();
    QWidget* streamingView();
    QWidget* makeErrorView();
    QWidget* emptyView();

    AppModel& model_;
    QPointer<Workspace> workspace_;
    const std::string requestID_;
    QPointer<RunState> state_;
    std::optional<Shown> shown_;
    QWidget* view_ = nullptr;
    // Where the focus was in the content a send replaced (the body, the status line, a tab, the
    // error), and of what kind that content was: the next content of that kind takes it back
    // there once the send is over. Cancel and Stop hold it meanwhile.
    std::optional<std::pair<PaneContent, KeptFocus>> sentFrom_;
    // The reader's Pretty/Raw choice in the Body tab of the response shown last: the next response
    // of this request opens its body the same way.
    bool bodyRaw_ = false;
    bool liveEventsPending_ = false;
    ResponseContent* response_ = nullptr;
    EventsList* liveEvents_ = nullptr;
    ErrorView* error_ = nullptr;
    EmptyStatePanel* prompt_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vellumbry::app
