#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

namespace vellumbry::app {

// Where a unit of a text lies: [start, end) in UTF-16 units, as Qt counts positions.
struct TextSpan {
    int start = 0;
    int end = 0;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Which unit a screen reader asks for: the one holding a position, or the one before or after it.
enum class TextSide { before, at, after };

// The character (grapheme), word, sentence, line or paragraph at, before or after a position of
// a text, as assistive technology asks for them. A word or sentence unit runs from one edge of
// an item to the next, so that the stretch of spaces and signs between two words is a unit of
// its own; lines and paragraphs end after their line feed. The start and the end of the text
// always bound a unit. Without a unit there (before the first, after the last, a character at
// the very end), the span is empty: at 0 before, at the end after.
//
// Qt 6.4's own lookup (QAccessibleTextInterface::textAtOffset) never returns when its backward
// search reaches the start of the text between two items, as at the start of "  \"id\": 7";
// this one walks the text once and always ends.
TextSpan textUnit(const QString& text, int position, QAccessible::TextBoundaryType boundary, TextSide side);

// A text read piece by piece: its lines (a body of megabytes is never made one string), or its
// paragraphs and the rows they are laid out in. Characters, words and sentences are looked up
// within the piece holding them, the piece above or below giving the unit before its first or
// after its last one; a line is the piece `around` gives for lines, a paragraph the one it gives
// for paragraphs.
struct PiecedText {
    int size = 0;
    // The piece holding a position, with the line feed that ends it; the end of the text is in
    // the last piece.
    std::function<TextSpan(int position, QAccessible::TextBoundaryType boundary)> around;
    std::function<QString(int start, int end)> text;
};
TextSpan textUnit(const PiecedText& text, int position, QAccessible::TextBoundaryType boundary, TextSide side);

// The text interface's three unit lookups over textUnit, for a text read as a whole: what its
// text(0, characterCount()) gives.
class WholeTextUnits : public QAccessibleTextInterface {
public:
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;

protected:
    // Reads the unit, fills in where it lies and gives its text; an offset beyond the text gives
    // nothing (-1, -1). -1 stands for the end of the text, -2 for the caret, as AT-SPI and Qt
    // use them.
    QString unitOf(TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const;
};

} // namespace vellumbry::app
