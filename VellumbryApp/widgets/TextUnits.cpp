/*
 * Finds the span of the unit at, before or after a position. For a whole string, it lists the
 * edges of the units, finds the one holding the position by binary search and steps to the side
 * asked for. For a pieced text, it fetches the piece around the position, runs the whole-string
 * lookup on it for characters, words and sentences, and turns to the neighbouring piece when that
 * finds nothing. WholeTextUnits settles the special offsets and then uses the whole-string lookup.
 */
#include "widgets/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace vellumbry::app {

namespace {

bool isLineBreak(QChar character)
{
    return character == QLatin1Char('\n') || character == QChar::ParagraphSeparator
        || character == QChar::LineSeparator;
}

// The edges of the units of a text, in order: 0, the edges within, and the text's size.
std::vector<int> unitEdges(const QString& text, QAccessible::TextBoundaryType boundary)
{
    std::vector<int> edges { 0 };
    const int size = int(text.size());
    // An empty text has the single edge 0 and so no unit at all.
    if (size == 0)
        return edges;
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        // Stops before the last character: a line break there would add the text's size as an
        // edge, which is added below anyway, and make an empty unit. "a\nb\n" gives 0, 2, 4.
        for (int index = 0; index + 1 < size; ++index) {
            if (isLineBreak(text[index]))
                edges.push_back(index + 1);
        }
        edges.push_back(size);
        return edges;
    }
    const auto type = boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
        : boundary == QAccessible::SentenceBoundary         ? QTextBoundaryFinder::Sentence
                                                            : QTextBoundaryFinder::Grapheme;
    QTextBoundaryFinder finder(type, text);
    // Only the edges of items count: between "a" and ", " is one, between "," and " " none.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < size; at = finder.toNextBoundary()) {
        if (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))
            edges.push_back(int(at));
    }
    edges.push_back(size);
    return edges;
}

} // namespace

TextSpan textUnit(const QString& text, int position, QAccessible::TextBoundaryType boundary, TextSide side)
{
    const int size = int(text.size());
    position = std::clamp(position, 0, size);
    if (boundary == QAccessible::NoBoundary) {
        switch (side) {
        case TextSide::before:
            return { 0, 0 };
        case TextSide::at:
            return { 0, size };
        case TextSide::after:
            return { size, size };
        }
    }

    const std::vector<int> edges = unitEdges(text, boundary);
    // Units are [edges[i], edges[i + 1]); the end of the text is a unit of its own, an empty one,
    // after a last line feed and for characters, and part of the last unit otherwise.
    const int units = int(edges.size()) - 1;
    // The first edge beyond the position closes its unit, so the unit's index is one less. With
    // edges 0, 2, 4, position 2 gives unit 1, [2, 4), and position 4 gives 2, one past the last
    // unit.
    int unit = int(std::upper_bound(edges.begin(), edges.end(), position) - edges.begin()) - 1;
    const bool emptyEnd = boundary == QAccessible::CharBoundary
        || ((boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) && size > 0
            && isLineBreak(text[size - 1]));
    // Moves the end of the text back into the last unit where it is no unit of its own. The max
    // covers an empty text, which has no last unit and would give -1.
    if (position == size && !emptyEnd)
        unit = std::max(0, units - 1);

    switch (side) {
    case TextSide::before:
        --unit;
        break;
    case TextSide::at:
        break;
    case TextSide::after:
        ++unit;
        break;
    }
    if (unit < 0)
        return { 0, 0 };
    if (unit >= units)
        return { size, size };
    return { edges[std::size_t(unit)], edges[std::size_t(unit) + 1] };
}

TextSpan textUnit(const PiecedText& text, int position, QAccessible::TextBoundaryType boundary, TextSide side)
{
    const int size = text.size;
    position = std::clamp(position, 0, size);
    if (boundary == QAccessible::NoBoundary)
        return side == TextSide::before ? TextSpan { 0, 0 }
            : side == TextSide::at      ? TextSpan { 0, size }
                                        : TextSpan { size, size };
    // Everything below rests on this one piece, so the text outside it is not read unless a
    // neighbour is needed.
    const TextSpan piece = text.around(position, boundary);
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        if (side == TextSide::at)
            return piece;
        // One position before the piece is the last character of the piece above, so `around`
        // gives that one.
        if (side == TextSide::before)
            return piece.start > 0 ? text.around(piece.start - 1, boundary) : TextSpan { 0, 0 };
        // A piece that is empty or reaches the end of the text has nothing after it.
        return piece.end < size && piece.end > piece.start ? text.around(piece.end, boundary) : TextSpan { size, size };
    }

    // Looks up within one piece, counting from its start, and shifts the span back: in the piece
    // [10, 16), position 12 is looked up as 2, and a local [0, 3) becomes [10, 13).
    const auto within = [&](TextSpan in, int at, TextSide which) {
        const TextSpan local = textUnit(text.text(in.start, in.end), at - in.start, boundary, which);
        return TextSpan { in.start + local.start, in.start + local.end };
    };
    const TextSpan found = within(piece, position, side);
    // An empty span means that the piece has no such unit; it stays the answer unless a
    // neighbouring piece can give one below.
    if (found.start != found.end)
        return found;
    if (side == TextSide::before && piece.start > 0) {
        const TextSpan above = text.around(piece.start - 1, boundary);
        // The last unit of the piece above is the one holding its last character, often the line
        // feed.
        return within(above, above.end - 1, TextSide::at);
    }
    if (side == TextSide::after && piece.end < size && found.start == piece.end) {
        const TextSpan below = text.around(piece.end, boundary);
        return within(below, below.start, TextSide::at);
    }
    return found;
}

QString WholeTextUnits::unitOf(
    TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    // Reads the full text on each call, so the cost grows with its length and not with the unit's.
    const QString whole = text(0, characterCount());
    if (offset == -1)
        offset = int(whole.size());
    else if (offset == -2)
        offset = cursorPosition();
    // Tested after the special values are replaced, so a cursorPosition() of -1 gives nothing
    // instead of being taken for the end. An offset equal to the size is valid.
    if (offset < 0 || offset > whole.size()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const TextSpan span = textUnit(whole, offset, boundary, side);
    *startOffset = span.start;
    *endOffset = span.end;
    return whole.mid(span.start, span.end - span.start);
}

QString WholeTextUnits::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unitOf(TextSide::before, offset, boundary, startOffset, endOffset);
}

QString WholeTextUnits::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unitOf(TextSide::at, offset, boundary, startOffset, endOffset);
}

QString WholeTextUnits::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unitOf(TextSide::after, offset, boundary, startOffset, endOffset);
}

} // namespace vellumbry::app
