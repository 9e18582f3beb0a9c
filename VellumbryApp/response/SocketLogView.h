#pragma once

#include "response/SocketLogText.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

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
    QWidget* body_ = nullptr;
    SocketEventList* log_ = nullptr;
    ErrorView* error_ = nullptr;
    EmptyStatePanel* prompt_ = nullptr;
};

} // namespace vellumbry::app
