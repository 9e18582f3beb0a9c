// The units a screen reader asks a text for: characters, words, sentences and lines at, before
// and after a position, where Qt 6.4's own lookup never returns at the start of a text that
// begins between two words; and a line edit, which answers through them.
#include "widgets/TextUnits.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Spans are half-open, start included and end not, so neighbouring units share a border: around
// position 4 of the JSON text the words are 0 to 3, 3 to 5 and 5 to 8. Where no unit lies on the
// asked side, the span is empty and sits at that end of the text: 0, 0 before the first word and
// 9, 9 after the last.
TEST(TextUnits, eachUnitAtBeforeAndAfterAPosition)
{
    using enum TextSide;
    // Nine characters: two spaces and a quote (0 to 2), id (3 and 4), then quote, colon and space
    // (5 to 7), and the 7 at 8. The stretches between words count as word units too.
    const QString json = QStringLiteral("  \"id\": 7");
    const QString lines = QStringLiteral("ab\ncd");
    const QString ending = QStringLiteral("ab\n");
    const QString sentences = QStringLiteral("Hi there. Go!");
    const struct {
        const char* what;
        // A reference, so the strings above must be named variables that outlive the table.
        const QString& text;
        int position;
        QAccessible::TextBoundaryType boundary;
        TextSide side;
        TextSpan span;
    } cases[] = {
        // Between two words at the start: the stretch up to the first word is a unit.
        { "word at the start", json, 0, QAccessible::WordBoundary, at, { 0, 3 } },
        { "word within", json, 4, QAccessible::WordBoundary, at, { 3, 5 } },
        { "word before", json, 4, QAccessible::WordBoundary, before, { 0, 3 } },
        { "word after", json, 4, QAccessible::WordBoundary, after, { 5, 8 } },
        { "no word before the first", json, 1, QAccessible::WordBoundary, before, { 0, 0 } },
        { "the last word at the end", json, 9, QAccessible::WordBoundary, at, { 8, 9 } },
        { "no word after the last", json, 8, QAccessible::WordBoundary, after, { 9, 9 } },
        { "a character", json, 2, QAccessible::CharBoundary, at, { 2, 3 } },
        { "no character at the end", json, 9, QAccessible::CharBoundary, at, { 9, 9 } },
        { "the last character before the end", json, 9, QAccessible::CharBoundary, before, { 8, 9 } },
        { "a line with its line feed", lines, 1, QAccessible::LineBoundary, at, { 0, 3 } },
        { "the line after", lines, 1, QAccessible::LineBoundary, after, { 3, 5 } },
        { "the line before", lines, 4, QAccessible::LineBoundary, before, { 0, 3 } },
        { "the last line at the end", lines, 5, QAccessible::LineBoundary, at, { 3, 5 } },
        { "an empty last line after a line feed", ending, 3, QAccessible::LineBoundary, at, { 3, 3 } },
        { "the line before an empty last one", ending, 3, QAccessible::LineBoundary, before, { 0, 3 } },
        { "a paragraph is a line", lines, 4, QAccessible::ParagraphBoundary, at, { 3, 5 } },
        { "a sentence with its space", sentences, 4, QAccessible::SentenceBoundary, at, { 0, 10 } },
        { "the sentence after", sentences, 4, QAccessible::SentenceBoundary, after, { 10, 13 } },
        { "the whole text", json, 4, QAccessible::NoBoundary, at, { 0, 9 } },
        { "a position past the end counts as the end", json, 40, QAccessible::WordBoundary, at, { 8, 9 } },
    };
    // Position 9 is the end of the JSON text, and the units differ there: a word lookup still
    // answers with the last word, 8 to 9, while a character lookup finds nothing and gives 9, 9.
    // Position 40 is first brought back to 9.
    for (const auto& each : cases)
        EXPECT_EQ(textUnit(each.text, each.position, each.boundary, each.side), each.span) << each.what;

    // With no text there is no unit on any side, so each pairing of these four boundaries with the
    // three sides must give the default span.
    for (const auto boundary : { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
             QAccessible::LineBoundary })
        for (const TextSide side : { before, at, after })
            EXPECT_EQ(textUnit(QString(), 0, boundary, side), TextSpan {}) << "an empty text";
}

// The field's 17 characters split into words as braces 0 to 2, baseUrl 2 to 9, braces 9 to 11,
// slash 11 to 12 and users 12 to 17. A caret at 13 is therefore inside users.
TEST(TextUnits, aLineEditAnswersEveryUnitAndHidesAPasswordsText)
{
    QLineEdit field(QStringLiteral("{{baseUrl}}/users"));
    // QAccessible keeps and owns the interface, so the test never deletes it, and the same pointer
    // is asked again after the field turns into a password field.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    ASSERT_TRUE(text);
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end), QStringLiteral("{{"));
    EXPECT_EQ(text->textAfterOffset(0, QAccessible::WordBoundary, &start, &end), QStringLiteral("baseUrl"));
    EXPECT_EQ(std::pair(start, end), std::pair(2, 9));
    // -2 stands for the caret.
    field.setCursorPosition(13);
    EXPECT_EQ(text->textAtOffset(-2, QAccessible::WordBoundary, &start, &end), QStringLiteral("users"));

    field.setEchoMode(QLineEdit::Password);
    EXPECT_EQ(text->text(0, -1), QString());
    EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), QString());
    // The value gives away the length alone, one asterisk for each of the 17 characters, while the
    // text interface above answers with nothing.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&field)->text(QAccessible::Value), QString(17, QLatin1Char('*')));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&field)->state().passwordEdit);
}

} // namespace
} // namespace vellumbry::app
