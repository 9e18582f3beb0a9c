#include "MCPViewFixture.h"

#include "mcp/MCPServerViews.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using MCPServerViewsTest = MCPViewFixture;

} // namespace

TEST_F(MCPServerViewsTest, ArgumentsAreEditedOneALineAndOnlyTheLocalCommandShowsThem)
{
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    MCPServerEditor editor(*model, *workspace, id);
    editor.show();
    ASSERT_TRUE(editor.localProgramPart()->isVisible());
    QPlainTextEdit* arguments = editor.argumentsEditor();

    struct Step {
        const char* keys;
        std::vector<std::string> stored;
    };
    // A line break typed at the end stands for no argument until something follows it.
    const Step steps[] = {
        { "-y", { "-y" } },
        { "\n", { "-y" } },
        { "\n", { "-y", "" } },
        { "server", { "-y", "", "server" } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        if (std::string_view(step.keys) == "\n")
            QTest::keyClick(arguments, Qt::Key_Return);
        else
            QTest::keyClicks(arguments, step.keys);
        EXPECT_EQ(request().mcp.args, step.stored);
    }
    EXPECT_EQ(arguments->toPlainText(), QStringLiteral("-y\n\nserver"));
    arguments->selectAll();
    QTest::keyClick(arguments, Qt::Key_Delete);
    EXPECT_TRUE(request().mcp.args.empty());

    // Another transport hides the program's parts; their values stay in the request.
    edit([](APIRequest& request) { request.mcp.args = { "a", "b" }; });
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::sse; });
    EXPECT_FALSE(editor.localProgramPart()->isVisible());
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    EXPECT_TRUE(editor.localProgramPart()->isVisible());
    EXPECT_EQ(arguments->toPlainText(), QStringLiteral("a\nb"));
}

TEST_F(MCPServerViewsTest, TheRevisionPickerStoresOnlyWhatIsPicked)
{
    edit([](APIRequest& request) { request.mcp.protocolVersion = "2031-01-01"; });
    MCPServerEditor editor(*model, *workspace, id);
    QComboBox* picker = editor.revisionPicker();
    // An unknown stored revision is shown as it is, and stays until the user picks.
    EXPECT_EQ(picker->currentText(), QStringLiteral("2031-01-01"));
    edit([](APIRequest& request) { request.mcp.args = { "x" }; });
    EXPECT_EQ(request().mcp.protocolVersion, "2031-01-01");

    const auto pick = [picker](const QString& title) {
        const int index = picker->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    };
    pick(QStringLiteral("2025-03-26"));
    EXPECT_EQ(request().mcp.protocolVersion, "2025-03-26");
    pick(QStringLiteral("Automatic"));
    EXPECT_EQ(request().mcp.protocolVersion, "");
    EXPECT_EQ(picker->currentText(), QStringLiteral("Automatic"));
    EXPECT_EQ(picker->findText(QStringLiteral("2031-01-01")), -1);
}

TEST_F(MCPServerViewsTest, TheConnectedServerStaysDescribedUntilTheNextConnect)
{
    MCPServerEditor editor(*model, *workspace, id);
    MCPConnectButton button(*model, *workspace, id);
    editor.show();
    EXPECT_FALSE(editor.connectedServerPart()->isVisible());
    EXPECT_EQ(button.text(), QStringLiteral("Connect"));

    ASSERT_TRUE(connectPeer());
    EXPECT_EQ(button.text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(button.toolTip(), plainToolTip(QStringLiteral("Disconnect and stop the program")));
    ASSERT_TRUE(editor.connectedServerPart()->isVisible());
    const std::vector<MCPSummaryRow>& rows = editor.summary()->rows();
    ASSERT_GE(rows.size(), 3U);
    EXPECT_EQ(rows[0].value, "vellumbry-test-server 1.0.0");
    EXPECT_EQ(rows[2].value, "tools, resources, prompts");

    button.click();
    EXPECT_EQ(session().status(), MCPSession::Status::closed);
    EXPECT_EQ(button.text(), QStringLiteral("Connect"));
    EXPECT_TRUE(editor.connectedServerPart()->isVisible());

    // Connect asks first for a local program; the summary goes once a connect begins.
    button.click();
    ASSERT_TRUE(model->pendingLaunch());
    model->confirmPendingLaunch();
    EXPECT_FALSE(editor.connectedServerPart()->isVisible());
    EXPECT_EQ(button.text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(waitFor([&] { return !session().busy(); }, std::chrono::seconds(30)));
}

TEST_F(MCPServerViewsTest, TheTransportMenuTicksTheRequestsTransportAndChangesNothingElse)
{
    edit([](APIRequest& request) {
        request.mcp.transport = MCPTransport::sse;
        request.mcp.args = { "kept" };
    });
    MCPTransportMenu menu(*model, *workspace, id);
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("MCP, HTTP+SSE (2024)"));
    EXPECT_EQ(menu.toolTip(), plainToolTip(QStringLiteral("How Vellumbry reaches the server: HTTP+SSE (2024)")));
    const QList<QAction*> items = menu.menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    items[1]->trigger();
    EXPECT_EQ(request().mcp.transport, MCPTransport::stdio);
    EXPECT_EQ(request().mcp.args, std::vector<std::string> { "kept" });
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("MCP, Local Command"));
}

} // namespace vellumbry::app::testing
