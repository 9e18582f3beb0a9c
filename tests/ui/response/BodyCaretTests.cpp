// The response body's caret: the arrow, Home, End and page keys move it as in any text (with
// Ctrl by words and to the ends, with Shift selecting), and the view scrolls only as far as it
// takes to keep it on screen.
#include "response/BodyTextView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(BodyCaret, theKeysMoveTheCaretAndShiftSelects)
{
    QWidget window;
    auto* view = new BodyTextView(&window);
    // No layout sizes the view, so window and view get the same size by hand. The height decides
    // how far a page key goes.
    window.resize(500, 300);
    view->resize(500, 300);
    window.show();
    // A line of two-byte characters, a line with words, a short last line.
    const std::string text = "caf\u00e9 ol\u00e9\n  \"name\": \"Ada Lovelace\",\nend";
    view->setText(std::make_shared<const ShownText>(ShownText::plain(text)));
    view->setFocus();
    // Caret positions are byte offsets. The first line takes 10 bytes for its 8 characters, so the
    // second line starts at 11 and the third at 37; the whole text is 40 bytes long.
    const std::size_t second = text.find('\n') + 1;
    const std::size_t third = text.find('\n', second) + 1;

    // The order of the rows matters: each key starts from where the one before left the caret.
    // From 11 the word moves go to 14 and 22. Down from 22, column 11, stops at 40 because the
    // last line has three characters, yet Up returns to 22, so the wanted column has to outlive
    // the short line. PageDown starts from 0 and ends at 40, as three lines are less than a page.
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t caret;
    } moves[] = {
        { "right over a two-byte character", Qt::Key_Right, Qt::NoModifier, 1 },
        { "to the end of the line", Qt::Key_End, Qt::NoModifier, second - 1 },
        { "right past the line feed", Qt::Key_Right, Qt::NoModifier, second },
        { "a word on", Qt::Key_Right, Qt::ControlModifier, text.find("name") },
        { "the next word", Qt::Key_Right, Qt::ControlModifier, text.find("Ada") },
        { "down keeps the column", Qt::Key_Down, Qt::NoModifier, third + 3 },
        { "up comes back to it", Qt::Key_Up, Qt::NoModifier, text.find("Ada") },
        { "a word back", Qt::Key_Left, Qt::ControlModifier, text.find("name") },
        { "to the start of the line", Qt::Key_Home, Qt::NoModifier, second },
        { "left over the line feed", Qt::Key_Left, Qt::NoModifier, second - 1 },
        { "to the end of the text", Qt::Key_End, Qt::ControlModifier, text.size() },
        { "to its start", Qt::Key_Home, Qt::ControlModifier, 0 },
        { "a page down, at most to the end", Qt::Key_PageDown, Qt::NoModifier, text.size() },
    };
    for (const auto& move : moves) {
        QTest::keyClick(view, move.key, move.modifiers);
        EXPECT_EQ(view->caret(), move.caret) << move.what;
        EXPECT_EQ(view->selection().first, view->selection().second) << move.what << ": something is selected";
    }

    // Ctrl+Home sets the anchor at 0. Shift+Down extends the selection to 11 and Shift+End to 36,
    // so it takes in the first line feed but not the second.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedText(), QString::fromStdString(text.substr(0, third - 1)));
    QString copied;
    // The copier receives the text in place of a clipboard, so the test can see what Ctrl+C hands
    // over.
    view->setCopier([&](const QString& text) { copied = text; });
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, view->selectedText());
}

TEST(BodyCaret, theViewScrollsOnlyToKeepTheCaretOnScreen)
{
    QWidget window;
    auto* view = new BodyTextView(&window);
    window.resize(500, 300);
    view->resize(500, 300);
    window.show();
    std::string text;
    for (int line = 0; line < 500; ++line)
        text += "line " + std::to_string(line) + "\n";
    view->setText(std::make_shared<const ShownText>(ShownText::plain(text)));
    view->setFocus();

    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->topLine(), 0u) << "a move on screen scrolled";
    QTest::keyClick(view, Qt::Key_PageDown);
    QTest::keyClick(view, Qt::Key_PageDown);
    // The caret's line may not lie above the top line, and characterRect() has to give a
    // rectangle, which together place the caret inside the view.
    const std::size_t caretLine = view->text().lineAt(view->caret());
    EXPECT_GT(view->topLine(), 0u);
    EXPECT_LE(view->topLine(), caretLine);
    EXPECT_TRUE(view->characterRect(view->caret())) << "the caret went off screen";
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->caret(), text.size());
    EXPECT_TRUE(view->characterRect(view->caret())) << "the end is not on screen";
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_TRUE(view->characterRect(view->caret()));
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->topLine(), 0u);
}

} // namespace
} // namespace vellumbry::app
