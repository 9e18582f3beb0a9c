/*
 * Drives the widgets for an MCP request's server settings against a real app model: the editor,
 * the connect button and the transport menu. A test puts the request into a state with edit(),
 * builds a widget on the same model, workspace and id, then checks both directions: changes in the
 * model show in the widget, and keys, clicks and picks land in the stored request. The model is
 * the only link between the widgets, so they follow each other through it. One test connects to
 * the peer server and needs Node.js; the others start no program.
 */
#include "MCPViewFixture.h"

#include "mcp/MCPServerViews.h"
#include "support/Screenshot.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

using MCPServerViewsTest = MCPViewFixture;

} // namespace

TEST_F(MCPServerViewsTest, ArgumentsAreEditedOneALineAndOnlyTheLocalCommandShowsThem)
{
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    MCPServerEditor editor(*model, *workspace, id);
    // isVisible() is true only for widgets whose window is shown, so the visibility checks depend
    // on this call.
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
        // The string_view compares characters, where two const char pointers would compare
        // addresses. Return is sent as a key of its own, as a user presses it.
        if (std::string_view(step.keys) == "\n")
            QTest::keyClick(arguments, Qt::Key_Return);
        else
            QTest::keyClicks(arguments, step.keys);
        EXPECT_EQ(request().mcp.args, step.stored);
    }
    EXPECT_EQ(arguments->toPlainText(), QStringLiteral("-y\n\nserver"));
    arguments->selectAll();
    QTest::keyClick(arguments, Qt::Key_Delete);
    // An emptied field means no arguments, not one empty argument.
    EXPECT_TRUE(request().mcp.args.empty());

    // Another transport hides the program's parts; their values stay in the request.
    edit([](APIRequest& request) { request.mcp.args = { "a", "b" }; });
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::sse; });
    EXPECT_FALSE(editor.localProgramPart()->isVisible());
    edit([](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    EXPECT_TRUE(editor.localProgramPart()->isVisible());
    // The field also follows a change made in the model while the editor is open.
    EXPECT_EQ(arguments->toPlainText(), QStringLiteral("a\nb"));
}

// Setup guides print whole command lines ("npx -y some-server"); pasted into the program field,
// the Server tab offers to put the rest where arguments go, and a connect says why it can't run.
TEST_F(MCPServerViewsTest, AWholeCommandLineAsTheProgramIsOfferedToMoveToTheArguments)
{
    // The request's PATH names only this folder, so finding the program doesn't depend on what the
    // machine has installed.
    vellumbry::testing::TempDir tools;
    const std::filesystem::path runner = tools / "mcp-runner";
    // The unnamed stream closes at the end of the statement, so the script is on disk before its
    // permissions change. owner_all adds the execute bit that a newly written file lacks.
    std::ofstream(runner) << "#!/bin/sh\n";
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::stdio;
        request.mcp.env = { KeyValue("PATH", tools.path().string()) };
        // The quotes hold "some server" together, so "-y" and "some server" are the 2 words the
        // offer speaks of.
        request.mcp.command = "mcp-runner -y 'some server'";
        request.mcp.args = { "--verbose" };
    });
    MCPServerEditor editor(*model, *workspace, id);
    editor.resize(640, 520);
    editor.show();
    ASSERT_TRUE(editor.commandLineOffer()->isVisible());
    // Layouts have to run before the picture is taken. Only the saving is checked, not what the
    // picture shows.
    settle();
    EXPECT_TRUE(editor.grab().save(screenshotFolder() + QStringLiteral("/mcp-command-line-offer.png")));
    EXPECT_TRUE(showsText(*editor.commandLineOffer(),
        "The program field holds a whole command line. Vellumbry runs one program, \u201Cmcp-runner\u201D, and "
        "passes it the arguments listed below: move the other 2 words there?"));

    // The connect stops before the launch confirmation: nothing is pending, and the session
    // carries the reason.
    model->connectMCP(id, *workspace);
    EXPECT_FALSE(model->pendingLaunch());
    EXPECT_EQ(session().error(),
        "\u201Cmcp-runner -y 'some server'\u201D is a whole command line, but Vellumbry runs one program: "
        "\u201Cmcp-runner\u201D. Move the rest to the arguments on the Server tab, one per line (the tab offers to do "
        "it).");

    QTest::mouseClick(editor.moveArgumentsButton(), Qt::LeftButton);
    EXPECT_EQ(request().mcp.command, "mcp-runner");
    // The moved words go before the arguments already there, so "--verbose" ends up last. The
    // quotes are used up in the split.
    EXPECT_EQ(request().mcp.args, (std::vector<std::string> { "-y", "some server", "--verbose" }));
    EXPECT_EQ(editor.argumentsEditor()->toPlainText(), QStringLiteral("-y\nsome server\n--verbose"));
    EXPECT_FALSE(editor.commandLineOffer()->isVisible());
    model->connectMCP(id, *workspace);
    ASSERT_TRUE(model->pendingLaunch());
    // The program appears by its full path, found through the request's PATH, and the argument
    // with a space is quoted again for display.
    EXPECT_EQ(model->pendingLaunch()->connection.commandLine(), runner.string() + " -y 'some server' --verbose");
    model->cancelPendingLaunch();

    // A first word that is no program gets no offer.
    edit([](APIRequest& request) { request.mcp.command = "no-such-runner -y x"; });
    // The PATH row still points at the folder that holds only mcp-runner, so no-such-runner can't
    // be found.
    EXPECT_FALSE(editor.commandLineOffer()->isVisible());
}

TEST_F(MCPServerViewsTest, TheRevisionPickerStoresOnlyWhatIsPicked)
{
    edit([](APIRequest& request) { request.mcp.protocolVersion = "2031-01-01"; });
    MCPServerEditor editor(*model, *workspace, id);
    QComboBox* picker = editor.revisionPicker();
    // An unknown stored revision is shown as it is, and stays until the user picks.
    EXPECT_EQ(picker->currentText(), QStringLiteral("2031-01-01"));
    // An unrelated edit must not write the picker's selection back over the stored revision.
    edit([](APIRequest& request) { request.mcp.args = { "x" }; });
    EXPECT_EQ(request().mcp.protocolVersion, "2031-01-01");

    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the pick
    // sends it by hand. A failed ASSERT leaves just this lambda; the test itself goes on.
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
    // The unknown revision was listed only while it was stored; after a pick it can't be chosen
    // again.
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
    // At least three rows, since instructions from the server would add a fourth.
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
    // Checked right after confirming, without waiting: the old summary must go, and the button
    // offer Disconnect, while the new connect is still under way.
    EXPECT_FALSE(editor.connectedServerPart()->isVisible());
    EXPECT_EQ(button.text(), QStringLiteral("Disconnect"));
    // Lets the connect finish before the widgets and the workspace go away.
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
    // Triggering the action does what choosing the item does, without opening the menu. Item 1 is
    // stdio, and the arguments must outlast the switch.
    items[1]->trigger();
    EXPECT_EQ(request().mcp.transport, MCPTransport::stdio);
    EXPECT_EQ(request().mcp.args, std::vector<std::string> { "kept" });
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("MCP, Local Command"));
}

} // namespace vellumbry::app::testing
