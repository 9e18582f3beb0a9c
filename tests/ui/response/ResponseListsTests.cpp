// The drawn lists of the response viewer: the events list as a stream grows, drops its oldest
// events or is replaced, following the newest row; copying selected rows.
#include "ResponseFixture.h"

#include "response/ResponseLists.h"

#include "widgets/PlainText.h"

#include <QScrollBar>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using ResponseListsTests = ResponseFixture;

std::vector<SSEEvent> events(int from, int to)
{
    std::vector<SSEEvent> made;
    for (int number = from; number < to; ++number)
        made.push_back(event("event " + std::to_string(number)));
    return made;
}

std::vector<std::string> rowTexts(const RowList& list)
{
    std::vector<std::string> texts;
    for (int index = 0; index < list.rowCount(); ++index)
        texts.push_back(utf8(list.row(index).copyText));
    return texts;
}

TEST_F(ResponseListsTests, theEventsListAddsRowsAtTheEndDropsThemAtTheFrontAndFollowsTheNewest)
{
    EventsList list(*model);
    list.resize(400, 200);
    list.show();

    // A list opened on events shows them from the top.
    std::vector<SSEEvent> stream = events(0, 100);
    list.setEvents(stream);
    settle();
    EXPECT_FALSE(list.isPlaceholderShown());
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);

    // Many more in one change: the list ends at the last of them.
    const std::vector<SSEEvent> more = events(100, 150);
    stream.insert(stream.end(), more.begin(), more.end());
    list.setEvents(stream);
    settle();
    ASSERT_EQ(list.rowCount(), 150);
    EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0);

    // The oldest dropped: their rows go, the others stay.
    stream.erase(stream.begin(), stream.begin() + 30);
    list.setEvents(stream);
    ASSERT_EQ(list.rowCount(), 120);
    EXPECT_EQ(list.row(0).copyText, "event 30");
    EXPECT_EQ(list.row(119).copyText, "event 149");

    // Another stream altogether, then none.
    list.setEvents(events(0, 2));
    EXPECT_EQ(rowTexts(list), (std::vector<std::string> { "event 0", "event 1" }));
    list.setEvents(std::vector<SSEEvent> {});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(list.isPlaceholderShown());
    EXPECT_EQ(list.placeholder(), "No events yet");
}

// An event of two data lines shows them on two lines (its data joined by a line feed), as a
// WebSocket message or a console line with line breaks does; copying gives the lines as they are.
TEST_F(ResponseListsTests, aTextOfSeveralLinesShowsEachOnALineOfItsOwn)
{
    EventsList list(*model);
    list.resize(800, 400);
    list.show();
    list.setEvents(std::vector<SSEEvent> {
        event("line one"), event("line one\nline two"), event("line one\r\nline two\rline three") });
    ASSERT_EQ(list.rowCount(), 3);
    ASSERT_TRUE(waitFor([&] { return list.visualRect(list.model()->index(2, 0)).height() > 0; }));
    const int one = list.visualRect(list.model()->index(0, 0)).height();
    const int two = list.visualRect(list.model()->index(1, 0)).height();
    const int three = list.visualRect(list.model()->index(2, 0)).height();
    const int line = QFontMetrics(styledFont(TextStyle::code, list.font())).height();
    EXPECT_GE(two - one, line);
    EXPECT_LE(two - one, line + 2);
    EXPECT_GE(three - two, line);
    EXPECT_EQ(list.row(1).copyText, "line one\nline two");
}

TEST_F(ResponseListsTests, copyingGivesTheSelectedRowsInListOrder)
{
    HeadersList list(*model, { { "Content-Type", "text/plain" }, { "X-Note", "a: b\nc" }, { "Date", "today" } });
    std::vector<std::string> copied;
    list.setCopier([&](const QString& text) { copied.push_back(utf8(text)); });
    list.show();
    list.selectionModel()->select(list.model()->index(2, 0), QItemSelectionModel::Select);
    list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::Select);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, std::vector<std::string> { "X-Note: a: b\nc\nDate: today" });

    // The window's Edit menu takes Ctrl+A and Ctrl+C first and calls the focused view by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&list, "selectAll"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&list, "copy"));
    EXPECT_EQ(copied.back(), "Content-Type: text/plain\nX-Note: a: b\nc\nDate: today");
}

} // namespace
} // namespace vellumbry::app::testing
