#pragma once

#include "MCPSession.h"
#include "mcp/MCPTextBlock.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class MCPExchangeView;
class MCPRequestLink;
class MCPResultView;
class Workspace;

// The Prompts tab: each prompt with "Get" and a field per argument. What is typed lives here
// only, and starts empty each time the tab is shown.
class MCPPromptsList : public QWidget {
    Q_OBJECT
public:
    explicit MCPPromptsList(MCPSession& session, QWidget* parent = nullptr);

    using Values = std::map<std::string, std::map<std::string, std::string>>;
    const Values& values() const { return values_; }
    std::string argumentText(const std::string& prompt, const std::string& argument) const;
    void setArgumentText(const std::string& prompt, const std::string& argument, std::string text);
    void get(const MCPPrompt& prompt);

private:
    void rebuild();
    MCPSession& session_;
    Values values_;
    std::vector<MCPPrompt> shown_;
    bool shownConnected_ = false;
    std::vector<QWidget*> getButtons_;
    QVBoxLayout* column_;
};

// The response side of an MCP request: the session's status, the tabs Tools, Resources,
// Prompts, Result and Exchange, the last error, and the chosen tab. The chosen tab lives in the
// session; the Result, Exchange and Prompts views are made anew each time their tab is shown.
class MCPPane : public QWidget {
    Q_OBJECT
public:
    // `largeText` makes the view of a long result text (see MCPResultView).
    MCPPane(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent = nullptr,
        MCPLargeTextMaker largeText = {});

    MCPSession& session() const { return session_; }
    void useTool(const MCPTool& tool);
    void read(const MCPResource& resource);

    QLabel* status() const { return status_; }
    QTabBar* tabs() const { return tabs_; }
    QLabel* errorLine() const { return error_; }
    QToolButton* refreshButton() const { return refresh_; }
    QWidget* content() const { return content_; }

private:
    // What screen readers were last told of the session.
    struct Told {
        MCPSession::Status status = MCPSession::Status::idle;
        std::optional<std::string> error;
        // The session's count of results and the time of the last: a call that brings the same
        // result again is news as well.
        std::optional<std::pair<std::uint64_t, double>> result;
    };
    static Told toldOf(const MCPSession& session);

    void refresh();
    void tellOutcome();
    void showPane();
    void rebuildList();
    MCPRequestLink* link_;
    MCPSession& session_;
    const MCPLargeTextMaker largeText_;
    // The model drops a session with its request or collection, possibly before the window
    // replaces this pane: from then on nothing here touches it.
    bool sessionGone_ = false;
    Told told_;
    QLabel* dot_;
    QLabel* status_;
    QProgressBar* spinner_;
    QToolButton* refresh_;
    QTabBar* tabs_;
    QLabel* error_;
    QVBoxLayout* contentLayout_;
    QWidget* content_ = nullptr;
    std::optional<MCPSession::Pane> shownPane_;
    // What the tools or resources list shows now; it is made again only when this changes.
    std::vector<MCPTool> shownTools_;
    std::vector<MCPResource> shownResources_;
    bool shownConnected_ = false;
    std::vector<QWidget*> busyButtons_;
};

} // namespace vellumbry::app
