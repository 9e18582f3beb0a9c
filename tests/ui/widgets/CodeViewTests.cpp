/*
 * Shows ready-made CodeText, a text with its coloured spans, in a read-only view and checks what
 * reaches the screen. ShownView holds the window and the view, each test hands over a text with
 * setText(), and the inner text view is read for scroll position, colours and selection. Spans are
 * applied as their blocks come on screen, so colours are waited for.
 */
#include "widgets/CodeTextEdit.h"
#include "widgets/CodeTheme.h"
#include "widgets/CodeView.h"

#include "model/JSONFormatter.h"

#include "support/TextColours.h"
#include "support/WaitFor.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::colourAt;
using testing::waitFor;

// Entries are counted from 0, with a comma before each but the first, so 2 gives the ids 0 and 1.
// The JSON is well formed by construction, so its tokens are used without a check. Equal counts
// give equal texts.
CodeText prettyJSON(int entries)
{
    std::string json = "[";
    for (int entry = 0; entry < entries; ++entry)
        json += (entry ? ",{\"id\":" : "{\"id\":") + std::to_string(entry) + ",\"ok\":true,\"name\":\"n\"}";
    json += "]";
    const auto tokens = JSONFormatter::tokens(json);
    return attributedJSON(*tokens);
}

struct ShownView {
    ShownView()
    {
        view = new CodeView(&window);
        window.resize(600, 300);
        view->resize(600, 300);
        window.show();
    }
    QPlainTextEdit& text() const { return *view->textView(); }

    QWidget window;
    CodeView* view = nullptr;
};

TEST(CodeView, theSameTextKeepsTheScrollPositionAnotherScrollsToTheTop)
{
    ShownView shown;
    shown.view->setText(prettyJSON(400));
    QScrollBar& scroll = *shown.text().verticalScrollBar();
    // With no room to scroll, half the maximum would be 0 and both outcomes would look the same.
    ASSERT_GT(scroll.maximum(), 100);
    scroll.setValue(scroll.maximum() / 2);

    shown.view->setText(prettyJSON(400));
    EXPECT_EQ(scroll.value(), scroll.maximum() / 2);

    // Only the role of one span differs while the characters are the same, and that already counts
    // as another text.
    CodeText recoloured = prettyJSON(400);
    recoloured.spans.front().role = CodeRole::key;
    shown.view->setText(recoloured);
    EXPECT_EQ(scroll.value(), 0);
    EXPECT_EQ(shown.view->text(), recoloured);
}

TEST(CodeView, readySpansAreAppliedToTheBlocksOnScreenAndTheRestOnceScrolledTo)
{
    ShownView shown;
    const CodeText json = prettyJSON(2000);
    shown.view->setText(json);
    const QPalette& palette = shown.text().palette();

    const int firstKey = static_cast<int>(json.text.indexOf(QStringLiteral("\"id\"")));
    // Two past the colon is the digit 0 of the first id.
    const int firstNumber = static_cast<int>(json.text.indexOf(QStringLiteral(": 0"))) + 2;
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.text(), firstKey).has_value(); }));
    EXPECT_EQ(colourAt(shown.text(), firstKey), codeColor(CodeRole::key).resolve(palette));
    EXPECT_EQ(colourAt(shown.text(), 0), codeColor(CodeRole::secondary).resolve(palette));
    EXPECT_EQ(colourAt(shown.text(), firstNumber), codeColor(CodeRole::number).resolve(palette));

    const int farKey = static_cast<int>(json.text.lastIndexOf(QStringLiteral("\"ok\"")));
    EXPECT_EQ(colourAt(shown.text(), farKey), std::nullopt);
    shown.text().verticalScrollBar()->setValue(shown.text().verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.text(), farKey).has_value(); }));
    EXPECT_EQ(colourAt(shown.text(), farKey), codeColor(CodeRole::key).resolve(palette));
    // Six past the opening quote of "ok" skips the key, the colon and a space, and lands on the t
    // of true.
    EXPECT_EQ(colourAt(shown.text(), farKey + 6), codeColor(CodeRole::keyword).resolve(palette));
}

TEST(CodeView, aTextWithCarriageReturnsIsShownWithItsColoursInPlace)
{
    ShownView shown;
    shown.view->setText(colouredCode(QStringLiteral("{\r\n\"a\": 1\r\n}"), CodeLanguage::json));
    shown.view->setText(
        CodeText { QStringLiteral("x\r\n\"k\": 2"), { { 3, 3, CodeRole::key }, { 8, 1, CodeRole::number } } });
    EXPECT_EQ(shown.text().toPlainText(), QStringLiteral("x\n\"k\": 2"));
    // The spans were given for the text with its carriage return. With that removed, the key moves
    // from 3 to 2 and the number from 8 to 7.
    ASSERT_TRUE(waitFor([&] { return colourAt(shown.text(), 2).has_value(); }));
    EXPECT_EQ(colourAt(shown.text(), 2), codeColor(CodeRole::key).resolve(shown.text().palette()));
    EXPECT_EQ(colourAt(shown.text(), 7), codeColor(CodeRole::number).resolve(shown.text().palette()));
}

TEST(CodeView, theTextCanBeSelectedButNotChanged)
{
    ShownView shown;
    shown.view->setText(attributedPlainText(QStringLiteral("<b>not bold</b>")));
    shown.text().setFocus();
    QTest::keyClicks(&shown.text(), QStringLiteral("typed"));
    QTest::keyClick(&shown.text(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shown.text().toPlainText(), QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(shown.text().textCursor().selectedText(), QStringLiteral("<b>not bold</b>"));
}

} // namespace
} // namespace vellumbry::app
