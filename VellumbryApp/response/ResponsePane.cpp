/*
 * Keeps the response area of one request in step with its RunState. Each change leads to follow,
 * which asks paneContent what to show and builds new content only when the kind of content, the
 * token or the shown error differs from shown_; otherwise a running stream merely refreshes its
 * list. The Raw choice and the keyboard focus are carried from the old content to the new. The end
 * of a run is announced separately, by tellOutcome. The state and the workspace are checked before
 * use, as either may be gone by then.
 */
#include "response/ResponsePane.h"

#include "response/BodyView.h"
#include "response/ErrorView.h"
#include "response/ResponseContent.h"
#include "response/ResponseLists.h"
#include "response/StatusLineText.h"
#include "response/ViewParts.h"

#include "AppModel.h"
#include "RunState.h"
#include "Workspace.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QProgressBar* busyIndicator(int width, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An empty range makes Qt draw a busy bar that shows activity without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setAccessibleName(QStringLiteral("In progress"));
    return bar;
}

} // namespace

// The run state is looked up with requestID_, since the parameter has been moved from; this relies
// on requestID_ being declared before state_.
ResponsePane::ResponsePane(AppModel& model, Workspace& workspace, std::string requestID, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(&workspace)
    , requestID_(std::move(requestID))
    , state_(&model.runState(requestID_, workspace))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(state_, &RunState::changed, this, &ResponsePane::follow);
    connect(state_, &RunState::finished, this, &ResponsePane::tellOutcome);
    // The state may already hold a run or a result, so the pane shows it without waiting for the
    // first signal.
    follow();
}

void ResponsePane::tellOutcome(bool cancelled)
{
    if (!state_)
        return;
    const RunState& state = *state_;
    // Tested before the response, so a cancelled run is announced as cancelled even if part of a
    // response is there.
    if (cancelled) {
        model_.announce("Send cancelled.");
        return;
    }
    // Without a response the error is spoken alone; with neither, nothing is said.
    if (!state.response) {
        if (state.error)
            model_.announce(*state.error);
        return;
    }
    QString sentence = spokenStatus(
        *state.response, state.tests, state.stopped ? StreamEnd::stoppedByUser : StreamEnd::byServer);
    if (state.error)
        sentence += QStringLiteral(". ") + QString::fromStdString(*state.error);
    model_.announce(sentence.toStdString());
}

void ResponsePane::follow()
{
    if (!state_)
        return;
    const RunState& state = *state_;
    const PaneContent content = paneContent(state);
    // The error takes part in the comparison only when it is the content shown. A different token
    // forces new content even when its kind is unchanged, as when one response follows another.
    Shown next { content, state.token, content == PaneContent::error ? state.error : std::nullopt };
    if (shown_ == next) {
        if (content == PaneContent::streaming)
            showLiveEventsLater();
        return;
    }
    const PaneContent from = shown_ ? shown_->content : PaneContent::empty;
    // Taken while the old content is still in place, because replacing it loses the focus.
    const std::optional<KeptFocus> focused = view_ ? KeptFocus::inside(*view_) : std::nullopt;
    // Only a shown response updates the flag. Going from a response in Raw to sending sets it to
    // true; going from sending to the next response leaves it alone, as response_ is null then,
    // and the new content starts in Raw. A response left on another tab than Body gives false.
    if (response_) {
        const BodyView* body = response_->bodyView();
        bodyRaw_ = body && body->raw();
    }
    shown_ = std::move(next);
    // These point into the old content, so they are cleared before makeContent sets the ones that
    // the new content has.
    response_ = nullptr;
    liveEvents_ = nullptr;
    error_ = nullptr;
    prompt_ = nullptr;
    cancel_ = nullptr;
    QWidget* view = makeContent(content);
    if (view_) {
        delete layout()->replaceWidget(view_, view);
        // The focus moves on before the old content goes: hidden with the focus, it would hand
        // it on to the next control of the window, far from here.
        carryFocus(focused, from, *view);
        view_->hide();
        // Deleted from the event loop, so a handler in the old content that led here can still
        // return into a live widget.
        view_->deleteLater();
    } else {
        layout()->addWidget(view);
    }
    view_ = view;
}

void ResponsePane::carryFocus(const std::optional<KeptFocus>& focused, PaneContent from, QWidget& view)
{
    if (!focused) {
        // The user moved the focus away meanwhile: it is theirs.
        sentFrom_.reset();
        return;
    }
    // A new child stays hidden until its layout shows it, and a hidden widget cannot take the
    // focus at once.
    if (isVisible())
        view.show();
    const bool running = cancel_ != nullptr;
    if (running) {
        // Remembered only on the step into a run: going from sending to streaming must not replace
        // the place the user started from.
        if (from != PaneContent::sending && from != PaneContent::streaming)
            sentFrom_.emplace(from, *focused);
        cancel_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const PaneContent to = shown_->content;
    // Focus in a response moves to Cancel during a send and returns to its old place if a response
    // comes back. If an error comes instead, neither test holds and the first control of the new
    // view gets the focus.
    if (sentFrom_ && sentFrom_->first == to)
        sentFrom_->second.restore(view);
    else if (from == to)
        focused->restore(view);
    else
        KeptFocus::giveToFirstStop(view);
    // Cleared once the run is over, so that the next send records a place of its own.
    sentFrom_.reset();
}

void ResponsePane::showLiveEventsLater()
{
    // A fast stream delivers events by the thousand between two frames: the list takes them all
    // at once, when the event loop comes round.
    if (liveEventsPending_)
        return;
    // While this is set, further changes start no timer; the one under way reads the events as
    // they are when it fires.
    liveEventsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        liveEventsPending_ = false;
        // The stream may have ended before the timer fired, and follow has then cleared
        // liveEvents_.
        if (!liveEvents_ || !state_)
            return;
        liveEvents_->setEvents(state_->liveEvents);
        liveEvents_->setDropped(state_->liveEvents.dropped());
    });
}

QWidget* ResponsePane::makeContent(PaneContent content)
{
    switch (content) {
    case PaneContent::sending:
        return sendingView();
    case PaneContent::streaming:
        return streamingView();
    case PaneContent::response: {
        const RunState& state = *state_;
        // The content gets its own copy of the response, so later changes to the run state do not
        // alter what is shown. The extras are given by position and must keep the order of the
        // struct's members.
        response_ = new ResponseContent(model_, std::make_shared<const HTTPResponse>(*state.response),
            ResponseExtras { state.tests, state.logs, state.scriptErrors, state.skippedScripts, state.unresolved,
                state.error, state.stopped },
            this, bodyRaw_);
        return response_;
    }
    case PaneContent::error:
        return makeErrorView();
    case PaneContent::empty:
        return emptyView();
    }
    return new QWidget(this);
}

QWidget* ResponsePane::sendingView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(busyIndicator(160, view), 0, Qt::AlignHCenter);
    QLabel* sending = plainLabel(QStringLiteral("Sending\u2026"), view);
    tintText(sending, ThemeColor::secondaryText());
    column->addWidget(sending, 0, Qt::AlignHCenter);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), view);
    connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancelSelected);
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* ResponsePane::streamingView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(view);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(busyIndicator(60, header));
    row->addWidget(plainLabel(QStringLiteral("Streaming events\u2026"), header));
    row->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Stop"), header);
    connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancelSelected);
    row->addWidget(cancel_);
    column->addWidget(header);
    column->addWidget(partDivider(view));
    liveEvents_ = new EventsList(model_, view);
    // Filled at once, since this view is chosen only when events have already arrived and no
    // further change may follow soon.
    liveEvents_->setEvents(state_->liveEvents);
    liveEvents_->setDropped(state_->liveEvents.dropped());
    column->addWidget(liveEvents_, 1);
    return view;
}

QWidget* ResponsePane::makeErrorView()
{
    const RunState& state = *state_;
    ErrorView::Details details { state.unresolved, state.scriptErrors, workspace_.data(), {} };
    if (state.unreadableFile) {
        // The path is copied because the run state may change before the button is used, and the
        // workspace is checked at the click for the same reason.
        details.chooseFile = [this, path = *state.unreadableFile] {
            if (workspace_)
                model_.relinkFile(path, requestID_, *workspace_);
        };
    }
    // The error can be dereferenced here because paneContent answers error only when one is set.
    error_ = new ErrorView(*state.error, std::move(details), this);
    return error_;
}

QWidget* ResponsePane::emptyView()
{
    prompt_ = new EmptyStatePanel(QStringLiteral("No Response Yet"), "paperplane",
        QStringLiteral("Send the request (Ctrl+Return) to see what comes back."), this);
    prompt_->setAction(QStringLiteral("Send"), [this] { model_.sendSelected(); });
    return prompt_;
}

} // namespace vellumbry::app
