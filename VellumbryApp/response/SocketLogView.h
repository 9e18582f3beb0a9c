#pragma once

#include "response/SocketLogText.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace vellumbry::app {

class AppModel;
class EmptyStatePanel;
class ErrorView;
class SocketEventList;
class SocketSession;
class Workspace;

// The response side of a WebSocket request: a status bar with the connection's state and Clear,
// and under it the session's log, its error while the log is empty, or the prompt to connect. It
// follows the session; the log gains rows as events arrive. Main thread only.
class SocketLogView : public QWidget {
    Q_OBJECT
public:
    SocketLogView(AppModel& model, SocketSession& session, QWidget* parent = nullptr);

    SocketLogBody shownBody() const { return *shownBody_; }
    QString statusText() const;
    QLabel* statusDot() const { return dot_; }
    QPushButton* clearButton() const { return clear_; }
    SocketEventList* log() const { return log_; }
    ErrorView* errorView() const { return error_; }
    EmptyStatePanel* prompt() const { return prompt_; }

private:
    void follow();
    // Tells screen readers of the events that came since the last were told.
    void tellEvents();
    void tellReceived();
    QWidget* makeBody(SocketLogBody body);

    AppModel& model_;
    QPointer<SocketSession> session_;
    QWidget* statusBar_;
    QLabel* dot_;
    QLabel* status_;
    QPushButton* clear_;
    std::optional<SocketLogBody> shownBody_;
    std::optional<std::string> shownError_;
    std::optional<std::string> toldError_;
    // Events before this one were told (or were there when the view was made).
    std::size_t toldEvents_ = 0;
    // Messages received and not told yet: those that come close together are told as one count.
    int receivedUntold_ = 0;
    std::string lastReceived_;
    QTimer* gathering_;
    QWidget* body_ = nullptr;
    SocketEventList* log_ = nullptr;
    ErrorView* error_ = nullptr;
    EmptyStatePanel* prompt_ = nullptr;
};

} // namespace vellumbry::app
