/*
 * Answers text queries from the view's document, with offsets that are document positions from 0
 * to characterCount(). Caret and selection go through the view's own cursor, while temporary
 * cursors serve text, rectangles and scrolling without moving the caret. The before, at and after
 * lookups meet in unit(), which hands textUnit() the size, pieceAround() for rows and paragraphs,
 * and text() for characters. Nothing is cached, so each call sees the document and its layout as
 * they are then.
 */
#include "widgets/ReadOnlyDocumentAccessible.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace vellumbry::app {

ReadOnlyDocumentAccessible::ReadOnlyDocumentAccessible(QTextEdit& view)
    : QAccessibleWidget(&view, QAccessible::EditableText)
{
}

QTextEdit& ReadOnlyDocumentAccessible::view() const
{
    return *static_cast<QTextEdit*>(widget());
}

QAccessible::State ReadOnlyDocumentAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The constructor gives the role of an editable text, so it is the state that has to tell that
    // this one is read-only.
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void* ReadOnlyDocumentAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is the second base, at another address than the first. The cast adjusts
    // the pointer before it becomes void*, where that can no longer be done.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void ReadOnlyDocumentAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const QTextCursor cursor = view().textCursor();
    // The view has at most one selection, so index 0 is the only one that can exist; any other
    // gives an empty range at 0.
    if (selectionIndex != 0 || !cursor.hasSelection()) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int ReadOnlyDocumentAccessible::selectionCount() const
{
    return view().textCursor().hasSelection() ? 1 : 0;
}

void ReadOnlyDocumentAccessible::addSelection(int startOffset, int endOffset)
{
    // A text cursor holds a single selection, so adding one replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void ReadOnlyDocumentAccessible::removeSelection(int)
{
    // textCursor() returns a copy, so the change takes effect only when it is set back. The caret
    // stays put; the anchor moves to it.
    QTextCursor cursor = view().textCursor();
    cursor.clearSelection();
    view().setTextCursor(cursor);
}

void ReadOnlyDocumentAccessible::setSelection(int, int startOffset, int endOffset)
{
    const int size = characterCount();
    QTextCursor cursor = view().textCursor();
    // The first call places anchor and caret together, the second moves the caret alone. The caret
    // therefore ends at endOffset, even when that lies before startOffset.
    cursor.setPosition(std::clamp(startOffset, 0, size));
    cursor.setPosition(std::clamp(endOffset, 0, size), QTextCursor::KeepAnchor);
    view().setTextCursor(cursor);
}

int ReadOnlyDocumentAccessible::cursorPosition() const
{
    return view().textCursor().position();
}

void ReadOnlyDocumentAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view().textCursor();
    // Moving without KeepAnchor also drops any selection.
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    view().setTextCursor(cursor);
}

QString ReadOnlyDocumentAccessible::text(int startOffset, int endOffset) const
{
    const int size = characterCount();
    // A negative or too large end means the end of the text, and a start beyond the end is pulled
    // back to it. With 10 characters, (4, -1) reads 4 to 10 and (7, 3) reads nothing.
    if (endOffset < 0 || endOffset > size)
        endOffset = size;
    startOffset = std::clamp(startOffset, 0, endOffset);
    QTextCursor cursor(view().document());
    cursor.setPosition(startOffset);
    cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
    // Paragraphs end in a line feed, as in any plain text.
    QString found = cursor.selectedText();
    // Each separator is swapped for exactly one character, so indexes into the result still match
    // document offsets.
    found.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    found.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return found;
}

int ReadOnlyDocumentAccessible::characterCount() const
{
    // The document's count holds the last paragraph's break, which no cursor can pass.
    return std::max(0, view().document()->characterCount() - 1);
}

TextSpan ReadOnlyDocumentAccessible::pieceAround(int position, QAccessible::TextBoundaryType boundary) const
{
    const int size = characterCount();
    const QTextBlock block = view().document()->findBlock(std::clamp(position, 0, size));
    const int blockStart = block.position();
    // A block's length counts its break, even for the last block, whose break is outside
    // characterCount(). For "ab" and "cd" the size is 5 and the pieces are 0 to 3 and 3 to 5, not
    // 6.
    const int blockEnd = std::min(blockStart + block.length(), size);
    if (boundary != QAccessible::LineBoundary)
        return { blockStart, blockEnd };
    const QTextLayout* laidOut = block.layout();
    // A block that is not laid out has no rows, so the whole paragraph stands in for one.
    if (!laidOut || laidOut->lineCount() == 0)
        return { blockStart, blockEnd };
    const QTextLine row = laidOut->lineForTextPosition(std::clamp(position - blockStart, 0, block.length() - 1));
    if (!row.isValid())
        return { blockStart, blockEnd };
    // The last row runs to blockEnd to take in the paragraph's break. A block at 10 with length 9
    // and rows of 5 and 3 characters, followed by another block, gives 10 to 15 and 15 to 19.
    const bool last = row.lineNumber() + 1 >= laidOut->lineCount();
    return { blockStart + row.textStart(), last ? blockEnd : blockStart + row.textStart() + row.textLength() };
}

QString ReadOnlyDocumentAccessible::unit(
    TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    const int size = characterCount();
    // Here -1 stands for the end of the text and -2 for the caret. Any other offset out of range
    // gives an empty text and -1 for both ends.
    if (offset == -1)
        offset = size;
    else if (offset == -2)
        offset = cursorPosition();
    if (offset < 0 || offset > size) {
        *startOffset = *endOffset = -1;
        return {};
    }
    // Rows come from pieceAround() because the characters alone do not show where the layout
    // wraps.
    const PiecedText pieces { size,
        [this](int position, QAccessible::TextBoundaryType kind) { return pieceAround(position, kind); },
        [this](int start, int end) { return text(start, end); } };
    const TextSpan span = textUnit(pieces, offset, boundary, side);
    *startOffset = span.start;
    *endOffset = span.end;
    return text(span.start, span.end);
}

QString ReadOnlyDocumentAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::before, offset, boundary, startOffset, endOffset);
}

QString ReadOnlyDocumentAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::at, offset, boundary, startOffset, endOffset);
}

QString ReadOnlyDocumentAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::after, offset, boundary, startOffset, endOffset);
}

QRect ReadOnlyDocumentAccessible::characterRect(int offset) const
{
    QTextCursor cursor(view().document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    // cursorRect() gives the thin caret before the character. It is widened to the next caret
    // position only when that is on the same row and further right, so the last character of a
    // wrapped row keeps the caret's width.
    QRect drawn = view().cursorRect(cursor);
    QTextCursor next = cursor;
    if (next.movePosition(QTextCursor::NextCharacter)) {
        const QRect after = view().cursorRect(next);
        if (after.top() == drawn.top() && after.left() > drawn.left())
            drawn.setRight(after.left());
    }
    return QRect(view().viewport()->mapToGlobal(drawn.topLeft()), drawn.size());
}

int ReadOnlyDocumentAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view().viewport()->mapFromGlobal(point);
    // cursorForPosition() answers with the nearest position even for a point outside, so such
    // points are turned away first.
    if (!view().viewport()->rect().contains(local))
        return -1;
    return view().cursorForPosition(local).position();
}

void ReadOnlyDocumentAccessible::scrollToSubstring(int startIndex, int)
{
    QTextCursor cursor(view().document());
    cursor.setPosition(std::clamp(startIndex, 0, characterCount()));
    const QRect target = view().cursorRect(cursor);
    QScrollBar* bar = view().verticalScrollBar();
    // The rectangle is relative to the viewport, so the current scroll value is added, and the row
    // lands a third of the way down. Value 100, top 500 and height 300 give 500; the bar limits
    // the result to its range.
    bar->setValue(bar->value() + target.top() - view().viewport()->height() / 3);
}

QString ReadOnlyDocumentAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    // Whatever the offset, the whole text is told as one run without attributes.
    return {};
}

} // namespace vellumbry::app
