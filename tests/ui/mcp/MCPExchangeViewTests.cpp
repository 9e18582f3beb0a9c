/*
 * Checks the MCP log view against the fixture's session. The tests append entries to the session,
 * call settle() and then read the list, the detail and the empty state. The main rule is that the
 * detail follows the newest entry until a row is chosen, and follows again once that entry has
 * left the log, through the limit or through Clear. The last test reads the copied log back from
 * the clipboard.
 */
#include "MCPViewFixture.h"

#include "mcp/MCPExchangeView.h"
#include "widgets/EmptyStatePanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QPlainTextEdit>
#include <QSplitter>

namespace vellumbry::app::testing {
namespace {

using MCPExchangeViewTest = MCPViewFixture;
using Direction = MCPLogEntry::Direction;

MCPLogEntry note(const std::string& text)
{
    return MCPLogEntry(Direction::note, text, "");
}

// Sets the list's current row from code, without a mouse or key event; the view takes this as the
// user's choice.
void choose(const MCPExchangeView& view, int row)
{
    view.list()->setCurrentIndex(view.list()->model()->index(row, 0));
}

} // namespace

TEST_F(MCPExchangeViewTest, TheDetailFollowsTheNewestEntryUntilTheUserChoosesOne)
{
    MCPExchangeView view(session());
    view.show();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Nothing Yet"));

    session().appendLog(
        MCPLogEntry(Direction::sent, Tree::parseJSON(R"({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})")));
    // Settling between the two entries lets the view show the first alone, so the second really
    // has to move the detail on.
    settle();
    session().appendLog(note("first line\nsecond line"));
    settle();
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.list()->model()->rowCount(), 2);
    EXPECT_EQ(view.list()->model()->index(0, 0).data().toString(), QStringLiteral("tools/list #1"));
    EXPECT_EQ(view.list()->model()->index(1, 0).data().toString(), QStringLiteral("note"));
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("first line\nsecond line"));
    session().appendLog(note("third"));
    settle();
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("third"));

    // A chosen entry stays while newer ones arrive.
    choose(view, 0);
    settle();
    // The detail shows the message as JSON text, so only a part of it is looked for, not its exact
    // layout.
    EXPECT_TRUE(view.detail()->toPlainText().contains(QStringLiteral("\"tools/list\"")));
    session().appendLog(note("fourth"));
    settle();
    EXPECT_TRUE(view.detail()->toPlainText().contains(QStringLiteral("\"tools/list\"")));

    // Once it leaves the log (the oldest go past the limit), the newest is followed again.
    for (std::size_t index = 0; index < MCPSession::logLimit; ++index)
        session().appendLog(note("entry " + std::to_string(index)));
    // Two thousand rows take a while to reach the list on a busy machine.
    waitFor([&] { return view.detail()->toPlainText() == QStringLiteral("entry 1999"); });
    // Four entries were there before the loop. Adding logLimit more pushes out exactly those four,
    // the chosen one among them, and the row count stays at the limit.
    EXPECT_EQ(view.list()->model()->rowCount(), static_cast<int>(MCPSession::logLimit));
    // The count alone wouldn't show which rows were dropped, so the first row must carry the id of
    // the log's oldest entry.
    EXPECT_EQ(view.list()->model()->index(0, 0).data(MCPExchangeListModel::idRole).toString(),
        qString(session().log().front().id.text()));
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("entry 1999"));
    session().appendLog(note("newest"));
    settle();
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("newest"));
}

TEST_F(MCPExchangeViewTest, ClearEmptiesTheLogAndLaterEntriesAreFollowedAgain)
{
    MCPExchangeView view(session());
    session().appendLog(note("one"));
    settle();
    session().appendLog(note("two"));
    settle();
    // Choosing the older entry stops the following, which gives Clear something to undo.
    choose(view, 0);
    settle();
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("one"));

    // The actions are found by position: copy is first and Clear second. The copy test below
    // relies on the same order.
    const QList<QAction*> actions = view.findChild<QSplitter*>()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy All as JSON Lines"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Clear"));
    actions[1]->trigger();
    settle();
    EXPECT_TRUE(session().log().empty());
    EXPECT_TRUE(view.showsEmptyState());
    session().appendLog(note("three"));
    settle();
    // One entry wouldn't be enough: the detail could be stuck on "three" and still look right.
    // Only a second one shows that the newest is followed.
    session().appendLog(note("four"));
    settle();
    EXPECT_EQ(view.detail()->toPlainText(), QStringLiteral("four"));
}

TEST_F(MCPExchangeViewTest, CopyAllGivesOneJSONValuePerLine)
{
    MCPExchangeView view(session());
    session().appendLog(
        MCPLogEntry(Direction::received, Tree::parseJSON(R"({"jsonrpc": "2.0", "id": 1, "result": {}})")));
    settle();
    session().appendLog(note("a note\nover two lines"));
    settle();
    view.findChild<QSplitter*>()->actions()[0]->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // The note's own line break must be escaped, or there would be three pieces. The assertion
    // also stops the test before a missing line is indexed.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Tree::parseJSON(utf8(lines[0]))["direction"]->scalarText(), "received");
    EXPECT_EQ(Tree::parseJSON(utf8(lines[1]))["text"]->scalarText(), "a note\nover two lines");
}

} // namespace vellumbry::app::testing
