#pragma once

#include "AppAlert.h"
#include "mcp/MCPLaunchText.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace vellumbry::app {

class AppModel;

// The sheet before a local MCP server program starts: the request's name, what running it
// means, the exact command line, its working folder and its whole environment, secrets masked.
// "Run and Connect" starts the launch the model holds (resolved once, when it was asked for);
// "Cancel", Escape or closing the sheet starts nothing. Main thread only.
class MCPLaunchConfirmation : public QWidget {
    Q_OBJECT
public:
    MCPLaunchConfirmation(
        AppModel& model, const PendingLaunch& launch, std::function<void()> dismiss, QWidget* parent = nullptr);

    const MCPLaunchText& shown() const { return text_; }
    QPushButton* runButton() const { return run_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    AppModel& model_;
    MCPLaunchText text_;
    std::function<void()> dismiss_;
    QPushButton* run_;
    QPushButton* cancel_;
};

} // namespace vellumbry::app
