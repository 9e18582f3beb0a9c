#pragma once

#include "mcp/MCPServerInfo.h"
#include "mcp/MCPServerText.h"

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class MCPRequestLink;
class RowsTable;
class Workspace;

// "MCP" at the left of the URL bar: a menu of the three transports, the request's own ticked.
class MCPTransportMenu : public QToolButton {
    Q_OBJECT
public:
    MCPTransportMenu(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent = nullptr);
    // Writes the transport into the request and changes nothing else.
    void choose(MCPTransport transport);

private:
    void refresh();
    MCPRequestLink* link_;
};

// At the right of the URL bar: "Connect" while the session is idle or closed, "Disconnect"
// (tinted red) while it connects or is connected.
class MCPConnectButton : public QPushButton {
    Q_OBJECT
public:
    MCPConnectButton(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent = nullptr);
    const MCPConnectButtonFace& face() const { return face_; }

private:
    void refresh();
    MCPRequestLink* link_;
    MCPConnectButtonFace face_;
};

// The grid that says what the connected server said about itself.
class MCPServerSummary : public QWidget {
    Q_OBJECT
public:
    explicit MCPServerSummary(QWidget* parent = nullptr);
    void show(const MCPServerInfo& info);
    const std::vector<MCPSummaryRow>& rows() const { return rows_; }

private:
    std::vector<MCPSummaryRow> rows_;
};

// The Server tab: the transport, a local program's arguments, environment and working folder,
// the protocol revision, and the connected server's summary.
class MCPServerEditor : public QWidget {
    Q_OBJECT
public:
    MCPServerEditor(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent = nullptr);

    QPlainTextEdit* argumentsEditor() const { return arguments_; }
    // Shown while the program field holds a whole command line.
    QWidget* commandLineOffer() const { return commandLine_; }
    QPushButton* moveArgumentsButton() const { return moveArguments_; }
    QComboBox* revisionPicker() const { return revision_; }
    QWidget* localProgramPart() const { return local_; }
    QWidget* connectedServerPart() const { return connected_; }
    MCPServerSummary* summary() const { return summary_; }

private:
    void refresh();
    void refreshServer();
    // The words of the command line the program field holds, when it holds one.
    std::optional<std::vector<std::string>> commandLineWords(const APIRequest& request) const;
    MCPRequestLink* link_;
    QButtonGroup* transports_;
    QLabel* note_;
    QWidget* local_;
    QWidget* commandLine_;
    QLabel* commandLineNote_;
    QPushButton* moveArguments_;
    QPlainTextEdit* arguments_;
    RowsTable* environment_;
    QLineEdit* directory_;
    QComboBox* revision_;
    QWidget* connected_;
    MCPServerSummary* summary_;
};

} // namespace vellumbry::app
