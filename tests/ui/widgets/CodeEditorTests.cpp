/*
 * Drives a real editor in a shown window by key presses and setText(), then reads back text,
 * caret, selection, undo, colours, wrapping and search. ShownEditor plays the owner: each
 * textEdited is recorded in edits and handed straight back through setText(), so a typed character
 * makes the full round trip. A direct setText() is a text from outside and must record nothing.
 * Colouring can follow in a later turn of the event loop, so colours are waited for after a new
 * text. Positions count characters of the shown document, where a line break is one.
 */
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/CodeTheme.h"
#include "widgets/FindBar.h"

#include "support/Palettes.h"
#include "support/TextColours.h"
#include "support/WaitFor.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::colourAt;
using testing::waitFor;

// Resolved against the widget's palette at each call, so the expected colour changes along with
// the palette and must not be kept across a change.
QColor colourOf(CodeRole role, const QWidget& widget)
{
    return codeColor(role).resolve(widget.palette());
}

// An editor on screen, owned by a window like the request screen's.
struct ShownEditor {
    explicit ShownEditor(CodeEditor::Language language = CodeEditor::Language::json)
    {
        window.resize(700, 400);
        editor = new CodeEditor(language, &window);
        editor->resize(700, 400);
        window.show();
        // The owner: every edit is written back, the way the model echoes what it was given.
        QObject::connect(editor, &CodeEditor::textEdited, editor, [this](const QString& text) {
            edits.push_back(text);
            editor->setText(text);
        });
    }

    QPlainTextEdit& view() const { return *editor->textView(); }
    int caret() const { return view().textCursor().position(); }
    // Without KeepAnchor setPosition() also drops a selection. textCursor() hands out a copy, so
    // the moved cursor has to be set back on the view.
    void placeCaret(int position) const
    {
        QTextCursor cursor = view().textCursor();
        cursor.setPosition(position);
        view().setTextCursor(cursor);
    }

    QWidget window;
    CodeEditor* editor = nullptr;
    std::vector<QString> edits;
};

// Block 0 is the bracket, so block n holds entry n - 1: block 2500 reads "line": 2499. The last
// entry {} follows the trailing comma.
QString jsonLines(int count)
{
    QString text = QStringLiteral("[\n");
    for (int line = 0; line < count; ++line)
        text += QStringLiteral("  {\"line\": %1},\n").arg(line);
    return text + QStringLiteral("  {}\n]");
}

TEST(CodeEditor, typingSendsTheWholeTextAndTheEchoLeavesCaretAndUndoAlone)
{
    ShownEditor shown;
    shown.editor->setText(QStringLiteral("{\"a\": 1}"));
    // Position 7 is right behind the 1. Two keys give two edits and leave the caret at 9; Qt joins
    // them into one undo step, so a single undo() takes back both.
    shown.placeCaret(7);
    QTest::keyClicks(&shown.view(), QStringLiteral("23"));

    ASSERT_EQ(shown.edits.size(), 2U);
    EXPECT_EQ(shown.edits.back(), QStringLiteral("{\"a\": 123}"));
    EXPECT_EQ(shown.editor->text(), QStringLiteral("{\"a\": 123}"));
    EXPECT_EQ(shown.caret(), 9);

    // The echo added nothing to undo: undoing takes back the typing, not a replacement.
    shown.view().undo();
    EXPECT_EQ(shown.editor->text(), QStringLiteral("{\"a\": 1}"));
}

TEST(CodeEditor, aTextFromOutsideMovesTheCaretAndSelectionWithTheTextAroundThem)
{
    ShownEditor shown;
    shown.editor->setText(QStringLiteral("{\"name\": \"value\"}"));
    QTextCursor cursor = shown.view().textCursor();
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    shown.view().setTextCursor(cursor);

    // The end of the selection stood in the part that changed: it goes to that part's end.
    shown.editor->setText(QStringLiteral("{\"nom\": 1}"));
    // The two texts share {"n in front and } at the back, so the changed part of the new one runs
    // from 3 to 9. The start at 2 lies before it and stays; the end, at 6 until now, goes to 9.
    EXPECT_EQ(shown.view().textCursor().selectionStart(), 2);
    EXPECT_EQ(shown.view().textCursor().selectionEnd(), 9);

    // Here the changed part shrinks to nothing at 1, between the braces, and both ends of the
    // selection land there.
    shown.editor->setText(QStringLiteral("{}"));
    EXPECT_FALSE(shown.view().textCursor().hasSelection());
    EXPECT_EQ(shown.caret(), 1);
    EXPECT_TRUE(shown.edits.empty()) << "a text from outside is no edit";
    // Undo never brings back a text from outside: it may have been another request's.
    EXPECT_FALSE(shown.view().document()->isUndoAvailable());

    // Typing after "fals" goes on after "fals" when another program adds a line above it.
    shown.editor->setText(QStringLiteral("{\n  \"on\": fals\n}"));
    cursor = shown.view().textCursor();
    cursor.setPosition(14);
    shown.view().setTextCursor(cursor);
    shown.editor->setText(QStringLiteral("{\n  \"id\": 7,\n  \"on\": fals\n}"));
    // The new line is 11 characters with its line feed, so the caret goes from 14 to 25.
    EXPECT_EQ(shown.caret(), 25);
    QTest::keyClicks(&shown.view(), "e");
    EXPECT_EQ(shown.editor->text(), QStringLiteral("{\n  \"id\": 7,\n  \"on\": false\n}"));
}

TEST(CodeEditor, canonicallyEquivalentTextIsTheSameText)
{
    ShownEditor shown;
    const QString composed = QStringLiteral("\"caf\u00E9\"");
    const QString decomposed = QStringLiteral("\"cafe\u0301\"");
    shown.editor->setText(composed);
    shown.placeCaret(3);
    // The revision grows with each change to the document, so an equal one shows that the text was
    // left alone, not replaced by one that looks the same.
    const int revision = shown.view().document()->revision();
    shown.editor->setText(decomposed);
    EXPECT_EQ(shown.view().toPlainText(), composed);
    EXPECT_EQ(shown.caret(), 3);
    EXPECT_EQ(shown.view().document()->revision(), revision);
}

TEST(CodeEditor, editsKeepLineEndingsAndNoBreakSpaces)
{
    ShownEditor shown(CodeEditor::Language::plain);
    shown.editor->setText(QStringLiteral("a\r\nb\r\n"));
    // Position 4 is the end, though the text has six characters: a carriage return and line feed
    // are one break in the document. The pairs have to be put back in what is sent, also for the
    // break that Return adds.
    shown.placeCaret(4);
    QTest::keyClicks(&shown.view(), QStringLiteral("c"));
    ASSERT_FALSE(shown.edits.empty());
    EXPECT_EQ(shown.edits.back(), QStringLiteral("a\r\nb\r\nc"));
    QTest::keyClick(&shown.view(), Qt::Key_Return);
    EXPECT_EQ(shown.edits.back(), QStringLiteral("a\r\nb\r\nc\r\n"));

    // toPlainText() of a Qt document turns no-break spaces into plain ones, so an edit built from
    // it alone would lose this one.
    shown.editor->setText(QStringLiteral("x\u00A0y\nz"));
    shown.placeCaret(5);
    QTest::keyClicks(&shown.view(), QStringLiteral("!"));
    EXPECT_EQ(shown.edits.back(), QStringLiteral("x\u00A0y\nz!"));
}

TEST(CodeEditor, coloursByLanguageAndFollowsTheLanguageAndPalette)
{
    ShownEditor shown;
    shown.editor->setText(QStringLiteral("{\"key\": \"v {{name}}\", \"n\": -1.5e3, \"t\": true} // x"));
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.view(), 1).has_value(); }));
    // The positions fall on the key's quote, the v of the string, the second brace of the
    // reference, the point of -1.5e3 and the r of true. The brace at 0 is punctuation and stays
    // without a colour.
    EXPECT_EQ(colourAt(shown.view(), 1), colourOf(CodeRole::key, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 9), colourOf(CodeRole::string, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 12), colourOf(CodeRole::variable, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 29), colourOf(CodeRole::number, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 41), colourOf(CodeRole::keyword, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 0), std::nullopt);

    // JavaScript has no colour for keys, so the same quoted text becomes a string, and the comment
    // at the end is dimmed.
    shown.editor->setLanguage(CodeEditor::Language::javascript);
    EXPECT_EQ(colourAt(shown.view(), 1), colourOf(CodeRole::string, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), 48), colourOf(CodeRole::secondary, shown.view()));

    shown.editor->setLanguage(CodeEditor::Language::plain);
    EXPECT_EQ(colourAt(shown.view(), 1), std::nullopt);
    EXPECT_EQ(colourAt(shown.view(), 12), colourOf(CodeRole::variable, shown.view()));

    const QColor lightTeal = *colourAt(shown.view(), 12);
    shown.window.setPalette(testing::darkPalette());
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.view(), 12) == colourOf(CodeRole::variable, shown.view()); }));
    // Both sides of the wait above resolve through the palette, so they would also agree had it
    // never changed. The kept light colour rules that out.
    EXPECT_NE(colourAt(shown.view(), 12), lightTeal);
}

TEST(CodeEditor, blocksOnScreenAreColouredAndOthersOnceScrolledTo)
{
    ShownEditor shown;
    shown.editor->setText(jsonLines(3000));
    const QTextBlock far = shown.view().document()->findBlockByNumber(2500);
    // The first line's key: "[", a line feed, two spaces and "{" before it.
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.view(), 5).has_value(); }));
    EXPECT_EQ(colourAt(shown.view(), 5), colourOf(CodeRole::key, shown.view()));
    EXPECT_EQ(colourAt(shown.view(), far.position() + 3), std::nullopt);

    QTextCursor cursor(far);
    shown.view().setTextCursor(cursor);
    shown.view().centerCursor();
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.view(), far.position() + 3).has_value(); }));
    EXPECT_EQ(colourAt(shown.view(), far.position() + 3), colourOf(CodeRole::key, shown.view()));

    // Typing on a far line colours that line at once.
    QTest::keyClicks(&shown.view(), QStringLiteral("\"k\": 7, "));
    // The typed key starts the line, so 2 is its closing quote. It is read with no wait, since
    // typing must not leave the line bare until a later turn.
    EXPECT_EQ(colourAt(shown.view(), far.position() + 2), colourOf(CodeRole::key, shown.view()));
}

TEST(CodeEditor, aTextAtTheLimitIsNotColouredAtAll)
{
    const QString head = QStringLiteral("{\"key\": 1}\n");
    // Fills up with lines of 100 characters and ends in fewer than 100 y: for 250 it adds two
    // lines and 39 y to the 11 characters of the head. Short lines leave the total length as the
    // one thing being tried. The length must be at least that of the head.
    const auto textOfLength = [&](int length) {
        QString text = head;
        const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
        while (text.size() + line.size() <= length)
            text += line;
        return text + QString(length - text.size(), QLatin1Char('y'));
    };
    {
        ShownEditor shown;
        shown.editor->setText(textOfLength(CodeEditor::colouringLimit - 1));
        EXPECT_TRUE(waitFor([&] { return colourAt(shown.view(), 1) == colourOf(CodeRole::key, shown.view()); }));
    }
    ShownEditor shown;
    ASSERT_EQ(textOfLength(CodeEditor::colouringLimit).size(), CodeEditor::colouringLimit);
    shown.editor->setText(textOfLength(CodeEditor::colouringLimit));
    // That nothing happens cannot be waited for, so the event loop gets time to colour the text
    // before the colour is found missing.
    testing::settle();
    EXPECT_EQ(colourAt(shown.view(), 1), std::nullopt);
    shown.placeCaret(8);
    QTest::keyClicks(&shown.view(), QStringLiteral("2"));
    testing::settle();
    EXPECT_EQ(colourAt(shown.view(), 1), std::nullopt);
    EXPECT_EQ(shown.edits.back().size(), CodeEditor::colouringLimit + 1);
}

TEST(CodeEditor, aVeryLongLineWrapsAnywhereWhileItIsThere)
{
    ShownEditor shown(CodeEditor::Language::plain);
    shown.editor->setText(QStringLiteral("short\n") + QString(CodeTextEdit::longLine + 1, QLatin1Char('x')));
    EXPECT_EQ(shown.view().wordWrapMode(), QTextOption::WrapAnywhere);
    // An edit in the short line must not reset the mode while the long one is still there.
    shown.placeCaret(2);
    QTest::keyClicks(&shown.view(), QStringLiteral("a"));
    EXPECT_EQ(shown.view().wordWrapMode(), QTextOption::WrapAnywhere);
    shown.editor->setText(QStringLiteral("short\nlines"));
    EXPECT_EQ(shown.view().wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST(CodeEditor, aTextThatIsNotEditableCanBeSelectedAndSearchedButNotChanged)
{
    ShownEditor shown;
    shown.editor->setText(QStringLiteral("{\"a\": 1}\n{\"b\": 2}"));
    shown.editor->setEditable(false);
    EXPECT_FALSE(shown.editor->isEditable());
    shown.view().setFocus();
    QTest::keyClicks(&shown.view(), QStringLiteral("xyz"));
    QTest::keyClick(&shown.view(), Qt::Key_Backspace);
    EXPECT_EQ(shown.view().toPlainText(), QStringLiteral("{\"a\": 1}\n{\"b\": 2}"));
    EXPECT_TRUE(shown.edits.empty());
    QTest::keyClick(&shown.view(), Qt::Key_A, Qt::ControlModifier);
    // selectedText() has U+2029 where the text has a line feed, so the lengths are compared and
    // not the texts.
    EXPECT_EQ(shown.view().textCursor().selectedText().size(), shown.view().toPlainText().size());

    shown.editor->setEditable(true);
    shown.placeCaret(0);
    QTest::keyClicks(&shown.view(), QStringLiteral(" "));
    EXPECT_EQ(shown.edits.size(), 1U);
}

TEST(CodeEditor, theFindBarSearchesAsTheUserTypesAndWrapsAround)
{
    ShownEditor shown(CodeEditor::Language::plain);
    shown.editor->setText(QStringLiteral("alpha beta\nBeta gamma\nbetamax"));
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.view().setFocus();
    FindBar& bar = *shown.editor->findBar();
    EXPECT_FALSE(bar.isVisible());
    QTest::keyClick(&shown.view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar.isVisible());

    const auto selection = [&] {
        const QTextCursor cursor = shown.view().textCursor();
        return std::pair(cursor.selectionStart(), cursor.selectionEnd());
    };
    QTest::keyClicks(bar.field(), QStringLiteral("be"));
    EXPECT_EQ(selection(), std::pair(6, 8));
    // Searching on from the end of the present match would find Beta at 11, so the longer text has
    // to be looked for from the match's own start.
    QTest::keyClicks(bar.field(), QStringLiteral("ta"));
    EXPECT_EQ(selection(), std::pair(6, 10)) << "a growing search stays on its match";
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(selection(), std::pair(11, 15)) << "case is ignored";
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(selection(), std::pair(22, 26));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(selection(), std::pair(6, 10)) << "around the end";
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selection(), std::pair(22, 26)) << "back around the start";
    EXPECT_EQ(bar.status(), QStringLiteral("3 of 3"));
    EXPECT_EQ(bar.field()->accessibleDescription(), QStringLiteral("betamax")) << "the row of the match";

    // The field still holds beta, so the search is now for betazzz.
    QTest::keyClicks(bar.field(), QStringLiteral("zzz"));
    EXPECT_EQ(bar.status(), QStringLiteral("No matches"));
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(shown.view().toPlainText(), QStringLiteral("alpha beta\nBeta gamma\nbetamax"));
}

} // namespace
} // namespace vellumbry::app
