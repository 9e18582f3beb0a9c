// The response body as a screen reader reads it, through Qt's accessible text interface: the
// whole text in UTF-16 units whatever its size and characters, line by line, and a caret that
// brings what it reads on screen.
#include "response/BodyTextView.h"
#include "response/ShownTextOffsets.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Characters of one to four bytes, and a line longer than a display line, cut between characters.
std::string sample()
{
    std::string text = "{\n  \"city\": \"Z\u00fcrich \u2192 \U0001F600\",\n";
    for (int index = 0; index < 1500; ++index)
        text += "\u00e9\U0001F600";
    text += "\nend";
    return text;
}

TEST(ShownTextOffsets, positionsCountUtf16UnitsAsQtDoesAcrossDisplayLines)
{
    const std::string bytes = sample();
    const ShownText text = ShownText::plain(bytes);
    ASSERT_GT(text.lineCount(), 4u) << "the long line is not cut into display lines";
    const ShownTextOffsets offsets(text);
    EXPECT_EQ(offsets.size(), QString::fromStdString(bytes).size());
    for (std::size_t offset = 0; offset <= bytes.size(); ++offset) {
        if (offset < bytes.size() && (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80)
            continue;
        const int position = int(QString::fromUtf8(bytes.data(), qsizetype(offset)).size());
        ASSERT_EQ(offsets.position(offset), position) << "byte " << offset;
        ASSERT_EQ(offsets.offset(position), offset) << "position " << position;
    }
    EXPECT_EQ(offsets.offset(-5), 0u);
    EXPECT_EQ(offsets.offset(offsets.size() + 5), bytes.size());
}

struct ReadBody : ::testing::Test {
    QWidget window;
    BodyTextView* view = new BodyTextView(&window);
    QAccessibleInterface* body = nullptr;
    QAccessibleTextInterface* text = nullptr;

    void show(std::string shown)
    {
        window.resize(500, 300);
        view->resize(500, 300);
        window.show();
        view->setText(std::make_shared<const ShownText>(ShownText::plain(std::move(shown))));
        body = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(body);
        text = body->textInterface();
        ASSERT_TRUE(text) << "the body exposes no text";
    }

    std::pair<QString, std::pair<int, int>> lineAt(int offset) const
    {
        int start = -1;
        int end = -1;
        const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        return { line, { start, end } };
    }
};

TEST_F(ReadBody, theWholeTextReadsLineByLineAsShown)
{
    const std::string bytes = sample();
    show(bytes);
    const QString whole = QString::fromStdString(bytes);
    EXPECT_EQ(body->role(), QAccessible::EditableText);
    EXPECT_TRUE(body->state().readOnly && body->state().multiLine);
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, -1), whole);
    EXPECT_EQ(text->text(14, 24), whole.mid(14, 10));

    EXPECT_EQ(lineAt(0), std::pair(QStringLiteral("{\n"), std::pair(0, 2)));
    const int second = 2;
    const int third = int(whole.indexOf(QLatin1Char('\n'), second)) + 1;
    EXPECT_EQ(lineAt(second + 5).first, whole.mid(second, third - second));
    // The line before and after, as a screen reader moves down and up.
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textBeforeOffset(second + 5, QAccessible::LineBoundary, &start, &end), QStringLiteral("{\n"));
    EXPECT_EQ(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), whole.mid(second, third - second));
    // Reading on through a long line reads all of it, display line after display line.
    QString read;
    for (int offset = third; offset < whole.size(); offset = lineAt(offset).second.second)
        read += lineAt(offset).first;
    EXPECT_EQ(read, whole.mid(third));
    // A word within a line, and the text's last character.
    EXPECT_EQ(text->textAtOffset(second + 11, QAccessible::WordBoundary, &start, &end), QStringLiteral("Z\u00fcrich"));
    EXPECT_EQ(text->textAtOffset(whole.size() - 1, QAccessible::CharBoundary, &start, &end), QStringLiteral("d"));
}

TEST_F(ReadBody, theCaretAndTheSelectionAreTheViewsAndMovingThemScrollsToThem)
{
    std::string lines;
    for (int line = 0; line < 2000; ++line)
        lines += "line " + std::to_string(line) + " \u2192 caf\u00e9\n";
    show(lines);
    const QString whole = QString::fromStdString(lines);
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_EQ(text->selectionCount(), 0);

    const int far = int(whole.indexOf(QStringLiteral("line 1500 ")));
    text->setCursorPosition(far + 7);
    EXPECT_EQ(text->cursorPosition(), far + 7);
    EXPECT_EQ(view->caret(), lines.find("line 1500 ") + 7);
    EXPECT_GT(view->topLine(), 1400u) << "the caret's line was not brought on screen";
    EXPECT_LE(view->topLine(), 1500u);

    view->select(lines.find("caf\u00e9"), lines.find("caf\u00e9") + 5);
    int start = -1;
    int end = -1;
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(whole.mid(start, end - start), QStringLiteral("caf\u00e9"));

    text->setSelection(0, far, far + 9);
    EXPECT_EQ(view->selectedText(), QStringLiteral("line 1500"));
    // What a screen reader reads by pointing: the character drawn there.
    const QRect drawn = text->characterRect(far);
    ASSERT_TRUE(drawn.isValid()) << "the selected line is not on screen";
    EXPECT_EQ(text->offsetAtPoint(drawn.center()), far);
}

} // namespace
} // namespace vellumbry::app
