#include "../MCPViewFixture.h"
#include "EverythingPeer.h"

#include "mcp/MCPCallEditor.h"
#include "mcp/MCPPane.h"
#include "widgets/TabButton.h"

#include "support/AppProcess.h"
#include "support/PictureSearch.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "app/MCPPeers.h"
#include "storage/CollectionFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;
const QString sheetTitle = QStringLiteral("Run this program?");

std::vector<std::string> sheets()
{
    return XWindows::search({ QStringLiteral("--onlyvisible"), QStringLiteral("--name"), sheetTitle });
}

// A collection whose only request runs the everything server of the MCP peers over standard
// input and output; `marker` among its arguments tells its process apart.
// `adjust` changes the request before it is written.
std::filesystem::path mcpFixture(const std::filesystem::path& folder, const std::string& node,
    const std::string& marker, const std::function<void(APIRequest&)>& adjust = {})
{
    std::filesystem::create_directories(folder);
    CollectionFiles::saveCollectionFile(APICollection("MCP Fixture"), folder);
    APIRequest request("everything.yml", "everything", RequestKind::mcp, "", "");
    request.seq = 1;
    request.mcp.transport = MCPTransport::stdio;
    request.mcp.command = node;
    request.mcp.args = { everything().string(), "stdio", marker };
    request.mcp.env = { KeyValue("API_TOKEN", "t0ken-on-screen?") };
    request.mcp.tool = "echo";
    request.mcp.arguments = "{\"message\": \"hello from the keyboard\"}";
    if (adjust)
        adjust(request);
    CollectionFiles::saveRequest(request, folder);
    return folder;
}

} // namespace

TEST(MCPAppScenario, ALocalServerRunsOnlyAfterTheSheetAndEndsWithItsCollection)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    const std::string marker = "vellumbry-xvfb-" + UUID::random().text();
    AppProcess app;
    const auto api = mcpFixture(app.scratch() / "MCP", *node, marker);
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("everything"), patience)) << "the request was not shown";
    XWindows::focus(app.window());

    // Ctrl+Return on the MCP request asks first; Escape declines and nothing runs.
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    std::vector<std::string> sheet;
    ASSERT_TRUE(waitFor([&] { return !(sheet = sheets()).empty(); }, patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(sheet.front(), patience));
    XWindows::screenshot(sheet.front(), QStringLiteral("mcp-launch-confirmation"));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Escape") });
    EXPECT_TRUE(waitFor([&] { return sheets().empty(); }, patience));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(processRuns(marker));

    // Asked again, Return runs it.
    XWindows::focus(app.window());
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return !(sheet = sheets()).empty(); }, patience));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return sheets().empty(); }, patience));
    EXPECT_TRUE(waitFor([&] { return processRuns(marker); }, patience)) << app.errorOutput().toStdString();
    XWindows::screenshot(app.window(), QStringLiteral("mcp-connected-window"));

    // File ▸ Close Collection (the second item from the end) ends the server: no process left.
    XWindows::focus(app.window());
    XdoTool::key({ QStringLiteral("alt+f") });
    std::this_thread::sleep_for(300ms);
    XdoTool::key({ QStringLiteral("Up") });
    XdoTool::key({ QStringLiteral("Up") });
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return !processRuns(marker); }, patience));
    EXPECT_TRUE(app.running());
}

namespace {

// The pane of the real app against the everything server, step by step as a person goes: the
// launch sheet, the connected status and the lists' counts, "Use" on the echo tool, the message
// typed into its form, and the call's result copied. The test runs the same server in an app
// model of its own and draws the same views from it, to find them on the app's screen.
struct MCPAppPane : MCPViewFixture {
    AppProcess app;

    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
        MCPViewFixture::SetUp();
    }

    // Where the app shows this widget, once it does.
    std::optional<QRect> find(QWidget& widget, const QString& name)
    {
        widget.resize(widget.sizeHint());
        const QImage picture = pictureOf(widget);
        std::vector<QRect> found;
        if (waitFor([&] { return !(found = findPicture(XWindows::grab(app.window()), picture)).empty(); }, patience))
            return found.front();
        picture.save(screenshotFolder() + QStringLiteral("/looked-for-") + name + QStringLiteral(".png"));
        XWindows::screenshot(app.window(), QStringLiteral("not-found-") + name);
        return std::nullopt;
    }

    void click(QPoint at)
    {
        XWindows::click(app.window(), at);
        XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    }
};

QLabel* labelSaying(QWidget& in, const QString& text)
{
    for (QLabel* label : in.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

TEST_F(MCPAppPane, ConnectsAfterTheSheetCountsTheToolsUsesEchoAndCallsIt)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    // What the app's pane should show, from the same server here.
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::stdio;
        request.mcp.command = *node;
        request.mcp.args = { everything().string(), "stdio" };
        request.mcp.tool = "echo";
    });
    model->connectMCP(id, *workspace);
    ASSERT_TRUE(model->pendingLaunch());
    model->confirmPendingLaunch();
    ASSERT_TRUE(
        waitFor([&] { return session().status() == MCPSession::Status::connected && !session().busy(); }, patience))
        << session().error().value_or("");
    MCPPane pane(*model, *workspace, id);
    MCPCallEditor call(*model, *workspace, id);
    settle();

    // The app's request names no tool yet, and has no secret that would wait for an explicit save.
    const std::string marker = "vellumbry-xvfb-" + UUID::random().text();
    const auto api = mcpFixture(app.scratch() / "MCP", *node, marker, [](APIRequest& request) {
        request.mcp.env.clear();
        request.mcp.tool.clear();
        request.mcp.arguments.clear();
    });
    const auto file = api / "everything.yml";
    app.writeSettings({}, { api });
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("everything"), patience)) << "the request was not shown";
    app.key({ QStringLiteral("ctrl+Return") });
    std::vector<std::string> sheet;
    ASSERT_TRUE(waitFor([&] { return !(sheet = sheets()).empty(); }, patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(sheet.front(), patience));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return sheets().empty(); }, patience));

    // Connected: the server's name and protocol, the green dot, and the tabs with their counts.
    EXPECT_TRUE(find(*pane.status(), QStringLiteral("mcp-status"))) << pane.status()->text().toStdString();
    const auto tabs = find(*pane.tabs(), QStringLiteral("mcp-tabs"));
    ASSERT_TRUE(tabs) << pane.tabs()->tabText(0).toStdString();
    EXPECT_EQ(pane.tabs()->tabText(0), QStringLiteral("Tools (%1)").arg(session().tools().size()));
    XWindows::screenshot(app.window(), QStringLiteral("mcp-app-connected"));

    // From the Server tab, "Use" on the echo tool: its row is the one of the tool's title.
    TabButton serverTab(QStringLiteral("Server"));
    const auto server = find(serverTab, QStringLiteral("server-tab"));
    ASSERT_TRUE(server);
    click(server->center());
    ASSERT_TRUE(
        waitFor([&] { return findPicture(XWindows::grab(app.window()), pictureOf(serverTab)).empty(); }, patience))
        << "the Server tab was not chosen";
    QLabel* title = labelSaying(pane, QStringLiteral("Echo Tool"));
    ASSERT_NE(title, nullptr);
    const auto echoRow = find(*title, QStringLiteral("echo-title"));
    ASSERT_TRUE(echoRow);
    QPushButton useButton(QStringLiteral("Use"));
    useButton.resize(useButton.sizeHint());
    const auto uses = findPicture(XWindows::grab(app.window()), pictureOf(useButton));
    const auto use = std::min_element(uses.begin(), uses.end(), [&](const QRect& a, const QRect& b) {
        return std::abs(a.top() - echoRow->top()) < std::abs(b.top() - echoRow->top());
    });
    ASSERT_NE(use, uses.end()) << "no Use button";
    click(use->center());
    ASSERT_TRUE(waitFor([&] { return fileText(file).find("tool: echo") != std::string::npos; }, patience))
        << fileText(file);
    TabButton callChosen(QStringLiteral("Call"), std::nullopt, true);
    EXPECT_TRUE(find(callChosen, QStringLiteral("call-tab-chosen"))) << "Use did not open the Call tab";
    XWindows::screenshot(app.window(), QStringLiteral("mcp-app-use-echo"));

    // The message typed into the field under its name, then Ctrl+Return calls the tool.
    QLabel* messageName = nullptr;
    for (MCPFieldRow* row : call.rows()) {
        if (row->field().name == "message")
            messageName = labelSaying(*row, QStringLiteral("message"));
    }
    ASSERT_NE(messageName, nullptr);
    const auto message = find(*messageName, QStringLiteral("message-name"));
    ASSERT_TRUE(message);
    click({ message->left() + 40, message->bottom() + 3 + QLineEdit().sizeHint().height() / 2 });
    XdoTool::type(QStringLiteral("hello from the keyboard"));
    ASSERT_TRUE(waitFor([&] { return fileText(file).find("hello from the keyboard") != std::string::npos; }, patience))
        << fileText(file);
    ASSERT_TRUE(find(*pane.refreshButton(), QStringLiteral("mcp-idle"))) << "still busy";
    app.key({ QStringLiteral("ctrl+Return") });

    // The result: Copy gives what the server answered, the echoed text in it.
    QPushButton copyButton(QStringLiteral("Copy"));
    const auto copy = find(copyButton, QStringLiteral("copy"));
    ASSERT_TRUE(copy) << "no result";
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    XWindows::screenshot(app.window(), QStringLiteral("mcp-app-echo-result"));
    QGuiApplication::clipboard()->clear();
    click(copy->center());
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("Echo: hello from the keyboard")); },
        patience))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(MCPAppPane, ALongToolOverHTTPCancelledWithCtrlPeriodLeavesTheSessionConnectedAndTheLogHoldsIt)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    EverythingHTTP peer(*node);
    ASSERT_FALSE(peer.url().empty());
    const std::string arguments = "{\"duration\": 60, \"steps\": 60}";
    // What the pane should show, from the same server here: connected, then the tool cancelled.
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::http;
        request.url = peer.url();
        request.mcp.tool = "trigger-long-running-operation";
        request.mcp.arguments = arguments;
    });
    model->connectMCP(id, *workspace);
    ASSERT_TRUE(
        waitFor([&] { return session().status() == MCPSession::Status::connected && !session().busy(); }, patience))
        << session().error().value_or("");
    MCPPane pane(*model, *workspace, id);
    settle();
    const QImage connected = pictureOf(*pane.status());
    pane.tabs()->resize(pane.tabs()->sizeHint());
    const QImage connectedTabs = pictureOf(*pane.tabs());
    model->sendSelected();
    ASSERT_TRUE(waitFor([&] { return session().busy(); }, patience));
    model->cancelSelected();
    ASSERT_TRUE(waitFor([&] { return !session().busy(); }, patience));
    ASSERT_EQ(session().error(), "Cancelled.");
    settle();

    const std::string marker = "vellumbry-xvfb-" + UUID::random().text();
    const auto api = mcpFixture(app.scratch() / "MCP", *node, marker, [&](APIRequest& request) {
        request.mcp.transport = MCPTransport::http;
        request.url = peer.url();
        request.mcp.command.clear();
        request.mcp.args.clear();
        request.mcp.env.clear();
        request.mcp.tool = "trigger-long-running-operation";
        request.mcp.arguments = arguments;
    });
    app.writeSettings({}, { api });
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("everything"), patience)) << "the request was not shown";

    // No sheet for a server over HTTP: Ctrl+Return connects at once.
    app.key({ QStringLiteral("ctrl+Return") });
    const auto status = find(*pane.status(), QStringLiteral("mcp-http-status"));
    ASSERT_TRUE(status) << "not connected";
    EXPECT_TRUE(sheets().empty());
    std::vector<QRect> tabs;
    ASSERT_TRUE(waitFor([&] { return !(tabs = findPicture(XWindows::grab(app.window()), connectedTabs)).empty(); }))
        << "no tabs";

    // Idle once the lists are in: the refresh button stands where the busy bar runs (a send while
    // the session is busy does nothing).
    ASSERT_TRUE(find(*pane.refreshButton(), QStringLiteral("mcp-http-idle"))) << "still busy";

    // Ctrl+Return calls the tool: the busy bar runs in the status row until Ctrl+. cancels it.
    app.key({ QStringLiteral("ctrl+Return") });
    // The bar is drawn in a highlight blue whose shade follows the window's state (active, or
    // inactive when the window lost the focus on a busy display): any clear blue right of the
    // status text counts, where otherwise only grey controls stand. The status row is looked for
    // in each picture rather than taken from the first one that showed it, so that the check
    // looks where the row stands when the picture is taken. None when the row is not on screen.
    const QImage statusText = pictureOf(*pane.status());
    const auto busyBar = [&]() -> std::optional<bool> {
        const QImage shown = XWindows::grab(app.window());
        const std::vector<QRect> rows = findPicture(shown, statusText);
        if (rows.empty())
            return std::nullopt;
        for (int y = rows.front().top(); y <= rows.front().bottom(); ++y) {
            for (int x = rows.front().right(); x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel.blue() >= 150 && pixel.blue() - pixel.red() >= 80 && pixel.blue() > pixel.green())
                    return true;
            }
        }
        return false;
    };
    const auto busy = [&] { return busyBar() == true; };
    if (!waitFor(busy, patience)) {
        XWindows::screenshot(app.window(), QStringLiteral("mcp-app-long-call-not-started"));
        FAIL() << "the call did not start";
    }
    XWindows::screenshot(app.window(), QStringLiteral("mcp-app-long-call"));
    app.key({ QStringLiteral("ctrl+period") });
    EXPECT_TRUE(find(*pane.errorLine(), QStringLiteral("mcp-cancelled"))) << "no \"Cancelled.\"";
    EXPECT_TRUE(waitFor([&] { return busyBar() == false; }, patience));
    EXPECT_FALSE(findPicture(XWindows::grab(app.window()), connected).empty()) << "no longer connected";

    // The exchange holds the cancellation; "Copy All as JSON Lines" from its menu gives one JSON
    // value per line.
    click(tabs.front().topLeft() + pane.tabs()->tabRect(4).center());
    XWindows::screenshot(app.window(), QStringLiteral("mcp-app-cancelled-exchange"));
    QGuiApplication::clipboard()->clear();
    XWindows::click(app.window(), { tabs.front().left() + 100, tabs.front().bottom() + 40 }, 3);
    ASSERT_TRUE(waitFor([&] { return app.windows().size() > 1; }, patience)) << "no menu";
    XdoTool::key({ QStringLiteral("Down"), QStringLiteral("Return") });
    ASSERT_TRUE(
        waitFor([] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("notifications/cancelled")); },
            patience))
        << QGuiApplication::clipboard()->text().toStdString();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_GT(lines.size(), 4);
    for (const QString& line : lines)
        EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
}

} // namespace vellumbry::app::testing
