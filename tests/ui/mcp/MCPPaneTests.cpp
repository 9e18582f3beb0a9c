/*
 * Drives MCPPane with the fixture's model, session and test server, and checks that the pane and
 * the session stay in step. A click on a tab or button changes the session or the request; a test
 * then waits until the session is no longer busy, or lets events settle, and reads the pane again.
 * The widget in content() depends on the tab and the connection, so it is looked up afresh after a
 * change. The last test closes the workspace under a pane that is still open.
 */
#include "MCPViewFixture.h"

#include "mcp/MCPPane.h"
#include "mcp/MCPResultView.h"
#include "widgets/EmptyStatePanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace vellumbry::app::testing {
namespace {

using MCPPaneTest = MCPViewFixture;

QStringList tabTitles(const MCPPane& pane)
{
    QStringList titles;
    for (int index = 0; index < pane.tabs()->count(); ++index)
        titles << pane.tabs()->tabText(index);
    return titles;
}

QPushButton* button(const MCPPane& pane, const QString& name)
{
    return pane.findChild<QPushButton*>(name);
}

} // namespace

TEST_F(MCPPaneTest, FollowsTheSessionFromNotConnectedToItsLists)
{
    // The pane is built before the connection, so it has to pick up the server and its lists by
    // itself.
    MCPPane pane(*model, *workspace, id);
    pane.show();
    EXPECT_EQ(pane.status()->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(tabTitles(pane), (QStringList { "Tools (0)", "Resources (0)", "Prompts (0)", "Result", "Exchange" }));
    const auto* empty = qobject_cast<EmptyStatePanel*>(pane.content());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), QStringLiteral("Not Connected"));
    // isVisible() is true only when the parents are shown too, which is why the pane is shown
    // first.
    EXPECT_FALSE(pane.refreshButton()->isVisible());

    pane.tabs()->setCurrentIndex(1);
    EXPECT_EQ(session().pane(), MCPSession::Pane::resources);
    ASSERT_TRUE(qobject_cast<EmptyStatePanel*>(pane.content()));
    EXPECT_EQ(qobject_cast<EmptyStatePanel*>(pane.content())->description(),
        QStringLiteral("Connect to see the server\u2019s resources."));

    ASSERT_TRUE(connectPeer());
    settle();
    // The revision is taken from the session, so the test doesn't depend on which one was agreed.
    EXPECT_EQ(pane.status()->text(),
        QStringLiteral("vellumbry-test-server 1.0.0 \u00B7 MCP ") + qString(session().server()->protocolVersion));
    EXPECT_EQ(tabTitles(pane), (QStringList { "Tools (3)", "Resources (5)", "Prompts (1)", "Result", "Exchange" }));
    EXPECT_TRUE(pane.refreshButton()->isVisible());
    EXPECT_FALSE(pane.errorLine()->isVisible());

    // Each "Read" is named by its resource, so that a row of them reads apart.
    QStringList reads;
    for (const QPushButton* each : pane.findChildren<QPushButton*>())
        if (each->objectName().startsWith(QStringLiteral("read:")))
            reads << each->accessibleName();
    EXPECT_EQ(reads.size(), 5);
    // A set drops duplicates, so five entries here mean five different names.
    EXPECT_EQ(QSet<QString>(reads.begin(), reads.end()).size(), 5) << reads.join(QStringLiteral(", ")).toStdString();
    // "Read " is five characters long, so a longer name has something after it.
    for (const QString& name : reads)
        EXPECT_TRUE(name.startsWith(QStringLiteral("Read ")) && name.size() > 5) << name.toStdString();

    // "Read" runs the resource read and the pane moves to its result.
    QPushButton* read = button(pane, QStringLiteral("read:test://notes/2"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->accessibleDescription(), QStringLiteral("test://notes/2"));
    read->click();
    // Checked before waitFor() lets events run: the button has to be disabled as soon as the read
    // starts.
    EXPECT_FALSE(read->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !session().busy(); }));
    EXPECT_EQ(session().pane(), MCPSession::Pane::result);
    // Result is the fourth tab in the titles checked above, hence index 3.
    EXPECT_EQ(pane.tabs()->currentIndex(), 3);
    EXPECT_TRUE(qobject_cast<MCPResultView*>(pane.content()));
    EXPECT_EQ(session().resultTitle(), "test://notes/2");

    // An error shows above the tabs.
    session().setError("tools/list: No.");
    EXPECT_TRUE(pane.errorLine()->isVisible());
    EXPECT_EQ(pane.errorLine()->text(), QStringLiteral("tools/list: No."));
}

TEST_F(MCPPaneTest, UsePicksTheToolForTheCallTab)
{
    ASSERT_TRUE(connectPeer());
    MCPPane pane(*model, *workspace, id);
    pane.show();
    // Starts on another tab, so that the later check for the call tab proves a switch.
    model->setRequestTab(RequestTab::server);
    edit([](APIRequest& request) {
        request.mcp.tool = "weather";
        request.mcp.arguments = "{\"city\": \"Paris\"}";
    });

    // The tool already chosen keeps its arguments; another starts its required ones.
    button(pane, QStringLiteral("use:weather"))->click();
    EXPECT_EQ(request().mcp.arguments, "{\"city\": \"Paris\"}");
    EXPECT_EQ(model->requestTab(), RequestTab::call);
    button(pane, QStringLiteral("use:echo"))->click();
    EXPECT_EQ(request().mcp.tool, "echo");
    // The template has one entry for the required "text" argument, with an empty string as its
    // value.
    EXPECT_EQ(request().mcp.arguments, "{\n  \"text\": \"\"\n}");
}

TEST_F(MCPPaneTest, PromptArgumentsLiveWhileTheirTabIsShown)
{
    ASSERT_TRUE(connectPeer());
    MCPPane pane(*model, *workspace, id);
    pane.show();
    pane.tabs()->setCurrentIndex(2);
    settle();
    auto* prompts = qobject_cast<MCPPromptsList*>(pane.content());
    ASSERT_TRUE(prompts);
    QLineEdit* name = prompts->findChild<QLineEdit*>();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->placeholderText(), QStringLiteral("name (required)"));
    EXPECT_EQ(name->accessibleName(), QStringLiteral("greet argument name"));
    const QPushButton* get = prompts->findChild<QPushButton*>(QStringLiteral("get:greet"));
    ASSERT_TRUE(get);
    EXPECT_TRUE(get->accessibleName().startsWith(QStringLiteral("Get "))) << get->accessibleName().toStdString();
    QTest::keyClicks(name, "Ann");
    // Typed text is kept by prompt name and argument name, so it can be read back without the
    // field.
    EXPECT_EQ(prompts->argumentText("greet", "name"), "Ann");

    button(pane, QStringLiteral("get:greet"))->click();
    ASSERT_TRUE(waitFor([&] { return !session().busy(); }));
    ASSERT_TRUE(session().result()) << session().error().value_or("");
    // The greeting contains the typed name, so the argument went all the way to the server and
    // back.
    EXPECT_NE(session().result()->raw.jsonString().find("Hello, Ann!"), std::string::npos);

    // Back on the Prompts tab the fields start empty again.
    pane.tabs()->setCurrentIndex(2);
    settle();
    // The earlier pointer belongs to the list shown before the tab changed, so it is replaced
    // before anything is read from it.
    prompts = qobject_cast<MCPPromptsList*>(pane.content());
    ASSERT_TRUE(prompts);
    EXPECT_TRUE(prompts->values().empty());
    EXPECT_TRUE(prompts->findChild<QLineEdit*>()->text().isEmpty());
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST_F(MCPPaneTest, OutlivesItsSessionWhenTheCollectionCloses)
{
    for (const MCPSession::Pane shown : MCPSession::allPanes) {
        // Each round ends with the workspace pointer cleared and the model gone, so the next one
        // needs a new setup.
        SetUp();
        auto pane = std::make_unique<MCPPane>(*model, *workspace, id);
        pane->show();
        // Gives the log an entry, so that the session isn't empty when it goes away.
        session().appendLog(MCPLogEntry(MCPLogEntry::Direction::note, "a note", ""));
        session().setPane(shown);
        settle();
        model->closeWorkspace(*workspace);
        workspace = nullptr;
        EXPECT_FALSE(pane->content());
        EXPECT_FALSE(pane->isEnabled());
        // Painting and pending events now run without a session, which is where a pane still
        // holding on to it would fail.
        pane->repaint();
        settle();
        // The pane was built on a reference to the model, so it has to go first.
        pane.reset();
        model.reset();
    }
}

} // namespace vellumbry::app::testing
