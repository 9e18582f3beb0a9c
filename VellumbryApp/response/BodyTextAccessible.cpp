/*
 * Presents the body view to assistive technology through Qt's text interface. Callers count in
 * UTF-16 units and the view in UTF-8 bytes, so the methods convert between the two through
 * offsets(), which caches its index for the current text. Requests that set the caret or selection
 * end in the view's select(), and text before, at or after an offset goes through unit() and
 * unitSpan() to textUnit. The view itself holds the caret and selection.
 */
#include "response/BodyTextAccessible.h"

#include "response/BodyTextView.h"
#include "widgets/TextUnits.h"

#include <QScrollBar>

#include <algorithm>

namespace vellumbry::app {

BodyTextAccessible::BodyTextAccessible(BodyTextView& view)
    : QAccessibleWidget(&view, QAccessible::EditableText)
{
}

BodyTextView& BodyTextAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but a BodyTextView.
    return *static_cast<BodyTextView*>(widget());
}

void BodyTextAccessible::selectionMoved(BodyTextView& view)
{
    // Without a listening client there is nothing to tell, and the position index need not be
    // built for a large text.
    if (!QAccessible::isActive())
        return;
    auto* self = dynamic_cast<BodyTextAccessible*>(QAccessible::queryAccessibleInterface(&view));
    if (!self)
        return;
    const auto [start, end] = view.selection();
    QAccessibleTextSelectionEvent selection(
        &view, self->offsets().position(start), end > start ? self->offsets().position(end) : -1);
    QAccessible::updateAccessibility(&selection);
    QAccessibleTextCursorEvent caret(&view, self->cursorPosition());
    QAccessible::updateAccessibility(&caret);
}

// Compares the shared pointers and not the contents, so a new text object means a new index.
// Holding the pointer in indexed_ keeps alive the text the index was made from, and the old index
// is dropped before that pointer is replaced.
const ShownTextOffsets& BodyTextAccessible::offsets() const
{
    if (!offsets_ || indexed_ != view().sharedText()) {
        offsets_.reset();
        indexed_ = view().sharedText();
        offsets_.emplace(*indexed_);
    }
    return *offsets_;
}

QAccessible::State BodyTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void* BodyTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The class has two bases, and the caller gets a bare void pointer, so it must be cast to the
    // text interface's own part first.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void BodyTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const auto [start, end] = view().selection();
    // The view has one selection, so an index other than 0, like an empty selection, reports 0 to
    // 0.
    if (selectionIndex != 0 || end <= start) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = offsets().position(start);
    *endOffset = offsets().position(end);
}

int BodyTextAccessible::selectionCount() const
{
    const auto [start, end] = view().selection();
    return end > start ? 1 : 0;
}

void BodyTextAccessible::addSelection(int startOffset, int endOffset)
{
    // With a single selection in the view, adding one replaces the one there.
    setSelection(0, startOffset, endOffset);
}

void BodyTextAccessible::removeSelection(int)
{
    // Selecting from the caret to the caret leaves an empty selection without moving the caret.
    view().select(view().caret(), view().caret());
}

void BodyTextAccessible::setSelection(int, int startOffset, int endOffset)
{
    view().select(offsets().offset(startOffset), offsets().offset(endOffset));
}

int BodyTextAccessible::cursorPosition() const
{
    return offsets().position(view().caret());
}

void BodyTextAccessible::setCursorPosition(int position)
{
    const std::size_t offset = offsets().offset(position);
    view().select(offset, offset);
}

QString BodyTextAccessible::text(int startOffset, int endOffset) const
{
    const ShownTextOffsets& at = offsets();
    // A negative end means the end of the text. The end is settled before the start is clamped to
    // it, so the slice never has a negative length: with 10 units, (8, -1) gives 8 to 10, and (12,
    // 5) gives an empty text at 5.
    if (endOffset < 0 || endOffset > at.size())
        endOffset = at.size();
    startOffset = std::clamp(startOffset, 0, endOffset);
    const std::size_t from = at.offset(startOffset);
    const std::size_t to = at.offset(endOffset);
    return QString::fromUtf8(at.text().text().data() + from, static_cast<qsizetype>(to - from));
}

int BodyTextAccessible::characterCount() const
{
    return offsets().size();
}

std::pair<int, int> BodyTextAccessible::pieceAround(int position, QAccessible::TextBoundaryType boundary) const
{
    const ShownTextOffsets& at = offsets();
    if (boundary == QAccessible::LineBoundary) {
        // A line is what Down moves over: a row as the screen shows it.
        const auto [start, end] = view().rowAround(at.offset(position));
        return { at.position(start), at.position(end) };
    }
    // The end is the start of the following line, which takes in the line feed. For the last line
    // this asks lineStart for the line after it.
    const std::size_t line = at.text().lineAt(at.offset(position));
    return { at.lineStart(line), at.lineStart(line + 1) };
}

// Qt's clients may pass -1 for the end of the text and -2 for the caret. An offset equal to the
// size is valid, being the caret's place after the last character: with 10 units, -1 becomes 10,
// while 11 yields an empty string and -1 for both bounds.
QString BodyTextAccessible::unit(
    TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    const int size = characterCount();
    if (offset == -1)
        offset = size;
    else if (offset == -2)
        offset = cursorPosition();
    if (offset < 0 || offset > size) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const TextSpan span = unitSpan(side, offset, boundary);
    *startOffset = span.start;
    *endOffset = span.end;
    return text(span.start, span.end);
}

// Hands textUnit the length and two callbacks, one for the piece around a position and one for a
// range of text, so the whole body need not be converted to find one word.
TextSpan BodyTextAccessible::unitSpan(TextSide side, int offset, QAccessible::TextBoundaryType boundary) const
{
    const PiecedText lines { characterCount(),
        [this](int position, QAccessible::TextBoundaryType boundary) {
            const auto [start, end] = pieceAround(position, boundary);
            return TextSpan { start, end };
        },
        [this](int start, int end) { return text(start, end); } };
    return textUnit(lines, offset, boundary, side);
}

QString BodyTextAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::before, offset, boundary, startOffset, endOffset);
}

QString BodyTextAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::after, offset, boundary, startOffset, endOffset);
}

QString BodyTextAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return unit(TextSide::at, offset, boundary, startOffset, endOffset);
}

QRect BodyTextAccessible::characterRect(int offset) const
{
    // The view gives no rectangle for a character it does not draw, and the answer is then an
    // empty one. Otherwise the rectangle is moved from viewport to screen coordinates, as
    // accessibility clients expect.
    const std::optional<QRect> drawn = view().characterRect(offsets().offset(offset));
    if (!drawn)
        return {};
    return QRect(view().viewport()->mapToGlobal(drawn->topLeft()), drawn->size());
}

int BodyTextAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view().viewport()->mapFromGlobal(point);
    // A point outside the viewport, such as one over a scroll bar, is on no character.
    if (!view().viewport()->rect().contains(local))
        return -1;
    return offsets().position(view().offsetAt(local));
}

void BodyTextAccessible::scrollToSubstring(int startIndex, int)
{
    view().reveal(offsets().offset(startIndex));
}

// The one run without attributes spans the whole text, so a client that steps from run to run is
// done after the first.
QString BodyTextAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // No attributes of its own: colours only, which screen readers do not read.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace vellumbry::app
