// The MCP views in one real window, the way the request screen arranges them (the URL bar's
// transport menu and connect button, the Call and Server tabs, the pane beside them) over an app
// model of the test's own, driven by real clicks and key presses against the real peers, and
// photographed. The window's Ctrl+Return and Ctrl+. call the model's Send and Cancel, as the
// app's Request menu does. The pane's steps in the real app are in MCPAppScenarioTests.cpp; this
// window keeps the connect button, a picture result, the exchange and Disconnect.
#include "../MCPViewFixture.h"
#include "EverythingPeer.h"

#include "mcp/MCPCallEditor.h"
#include "mcp/MCPLaunchConfirmation.h"
#include "mcp/MCPPane.h"
#include "mcp/MCPServerViews.h"
#include "widgets/PlainText.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
// Upper limit for the steps that depend on a real peer process starting or answering. A wait that
// names no limit uses the default of waitFor.
constexpr auto patience = 30s;

// The widget pointers are borrowed. The layouts reparent the widgets to the window, which deletes
// them with itself, so a test must not delete one or use it after the window has gone.
struct MCPWindow : MCPViewFixture {
    QWidget window;
    QStackedWidget* tabs = nullptr;
    MCPCallEditor* call = nullptr;
    MCPServerEditor* server = nullptr;
    MCPConnectButton* connect = nullptr;
    MCPPane* pane = nullptr;
    // The dialog deletes itself on closing, and a QPointer then turns null. That lets a plain test
    // of this field tell whether a sheet is still up.
    QPointer<QDialog> sheet;

    // The check comes before the base set-up, so on a machine without a display the test is
    // reported as skipped before the fixture prepares its state.
    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
        MCPViewFixture::SetUp();
    }

    // The test body calls this itself, after it has edited the request, so the views are first
    // created over a request that already has its transport and command.
    void build()
    {
        window.setWindowTitle(QStringLiteral("MCP views"));
        auto* columns = new QHBoxLayout(&window);
        auto* left = new QVBoxLayout;
        auto* bar = new QHBoxLayout;
        bar->addWidget(new MCPTransportMenu(*model, *workspace, id));
        // An empty label stands where the URL would be. Its stretch of 1 takes the spare width and
        // keeps the connect button at the far end of the bar.
        auto* address = plainLabel(QString());
        bar->addWidget(address, 1);
        connect = new MCPConnectButton(*model, *workspace, id);
        bar->addWidget(connect);
        left->addLayout(bar);
        tabs = new QStackedWidget;
        call = new MCPCallEditor(*model, *workspace, id);
        server = new MCPServerEditor(*model, *workspace, id);
        tabs->addWidget(call);
        tabs->addWidget(server);
        left->addWidget(tabs, 1);
        columns->addLayout(left, 1);
        pane = new MCPPane(*model, *workspace, id);
        columns->addWidget(pane, 1);
        const auto showTab = [this] {
            // The two editors are unrelated pointer types, so one arm is cast to QWidget* to give
            // the conditional a common type. A request tab other than server shows the call
            // editor.
            tabs->setCurrentWidget(model->requestTab() == RequestTab::server ? static_cast<QWidget*>(server) : call);
        };
        QObject::connect(model.get(), &AppModel::requestTabChanged, &window, showTab);
        // The signal reports later changes only, so the starting tab has to be set by hand once.
        showTab();

        // The app's Request menu commands, and its launch sheet.
        auto* send = new QAction(&window);
        send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        // With the default context the shortcut would depend on which window has the focus. The
        // application context lets it fire wherever the focus is among the app's windows.
        send->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(send, &QAction::triggered, model.get(), [this] { model->sendSelected(); });
        auto* cancel = new QAction(&window);
        cancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
        cancel->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(cancel, &QAction::triggered, model.get(), [this] { model->cancelSelected(); });
        // Being a child of the window is not enough for an action's shortcut to work. It must also
        // be added to a widget.
        window.addAction(send);
        window.addAction(cancel);
        QObject::connect(model.get(), &AppModel::pendingLaunchChanged, &window, [this] {
            // A change can also mean that the pending launch was cleared, and a second change may
            // come while the sheet is up. Neither may open another sheet.
            if (!model->pendingLaunch() || sheet)
                return;
            sheet = new QDialog(&window);
            sheet->setWindowTitle(QStringLiteral("Run this program?"));
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            auto* layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            // The callback gets its own guarded copy of this dialog's pointer. It does nothing if
            // the dialog has gone, and it cannot reach a later sheet through the member.
            QPointer<QDialog> guarded(sheet);
            layout->addWidget(new MCPLaunchConfirmation(
                *model, *model->pendingLaunch(),
                [guarded] {
                    if (guarded)
                        guarded->accept();
                },
                sheet));
            // Escape and closing the dialog end in rejected, while accept() does not emit it, so a
            // confirmed launch is not cancelled here. The check skips a launch that is no longer
            // pending.
            QObject::connect(sheet, &QDialog::rejected, model.get(), [this] {
                if (model->pendingLaunch())
                    model->cancelPendingLaunch();
            });
            // Unlike exec(), open() returns at once, so the test body goes on and can wait for the
            // sheet, photograph it and press its keys.
            sheet->open();
        });

        window.resize(1280, 760);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Shortcuts are matched for an active window, so the key presses later in the test need
        // this wait as well as the one for exposure.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <class Widget> Widget* find(const QString& name) const { return window.findChild<Widget*>(name); }

    void clickButton(const QString& name)
    {
        QPushButton* button = find<QPushButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        // A long list may hold the button outside the visible part, where a real click could not
        // land on it. Content that is not a scroll area needs no scrolling.
        if (auto* scroll = qobject_cast<QScrollArea*>(pane->content()))
            scroll->ensureWidgetVisible(button);
        // The click goes to a place on the screen, so the scroll must have taken effect before
        // that place is worked out.
        settle();
        XdoTool::click(button);
    }
};

} // namespace

// The steps build on one another in one session: confirm the launch, connect, call a tool, look at
// the exchange, disconnect. A failed wait therefore ends the test at once, since the later steps
// have nothing to work on.
TEST_F(MCPWindow, ConnectsByItsButtonAfterTheSheetShowsAPictureAndDisconnects)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::stdio;
        request.mcp.command = *node;
        request.mcp.args = { everything().string(), "stdio" };
    });
    build();
    settle(200ms);
    screenshot(&window, QStringLiteral("mcp-views-not-connected"));

    XdoTool::click(connect);
    // The click alone does not connect. The model first holds the launch as pending, and that is
    // what opens the sheet.
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->isVisible(); }, patience));
    settle(300ms);
    screenshot(sheet, QStringLiteral("mcp-views-launch-sheet"));
    XdoTool::key({ QStringLiteral("Return") });
    // Being connected is not enough here. The session must also be idle, so that the photograph
    // and the tool call below do not meet work still under way.
    ASSERT_TRUE(
        waitFor([&] { return session().status() == MCPSession::Status::connected && !session().busy(); }, patience))
        << session().error().value_or("");
    EXPECT_EQ(connect->text(), QStringLiteral("Disconnect"));
    settle(200ms);
    screenshot(&window, QStringLiteral("mcp-views-connected"));

    // A picture from the server: decoded and shown in the result.
    pane->tabs()->setCurrentIndex(0);
    settle(200ms);
    clickButton(QStringLiteral("use:get-tiny-image"));
    // The shortcut sends whatever the request holds at that moment, so the tool picked by the
    // click must have reached the model first.
    ASSERT_TRUE(waitFor([&] { return request().mcp.tool == "get-tiny-image"; }));
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return session().resultTitle() == "get-tiny-image" && !session().busy(); }, patience));
    // The result title can be set before the picture has its label, so the label gets a wait of
    // its own.
    ASSERT_TRUE(waitFor([&] { return pane->findChild<QLabel*>(QStringLiteral("picture")) != nullptr; }, patience))
        << session().error().value_or("");
    settle(300ms);
    screenshot(&window, QStringLiteral("mcp-views-image-result"));

    // The exchange holds every message; Disconnect ends the program.
    pane->tabs()->setCurrentIndex(4);
    settle(200ms);
    screenshot(&window, QStringLiteral("mcp-views-exchange"));
    XdoTool::click(connect);
    // Read without a wait, unlike the connection: the session has to be closed by the time the
    // click returns.
    EXPECT_EQ(session().status(), MCPSession::Status::closed);
}

} // namespace vellumbry::app::testing
