#pragma once

#include "response/ShownTextOffsets.h"
#include "widgets/TextUnits.h"

#include <QAccessibleWidget>

#include <memory>
#include <optional>

namespace vellumbry::app {

class BodyTextView;

// The response body as assistive technology reads it: a read-only, multi-line text whose
// characters, caret, selection and lines are the view's, counted in UTF-16 units as Qt counts
// them. The whole text is there, however large: positions are turned into byte offsets through
// ShownTextOffsets, made when first asked for and again for each new text. A line is a row as
// the screen shows it, the row Down moves the caret to; a word or character is looked up within
// its display line alone. Moving the caret or the selection scrolls
// the view to it, so that a screen reader reading on brings the text it reads on screen.
class BodyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit BodyTextAccessible(BodyTextView& view);

    // Tells assistive technology where the view's caret and selection are now.
    static void selectionMoved(BodyTextView& view);

    QAccessible::State state() const override;
    // A text alone: its viewport and scroll bars are how it is drawn, not parts of it.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    using QAccessibleWidget::text;

private:
    BodyTextView& view() const;
    // The positions of the text on screen now.
    const ShownTextOffsets& offsets() const;
    // The row on screen holding a position for lines, else the display line holding it, as
    // [start, end) with its line feed.
    std::pair<int, int> pieceAround(int position, QAccessible::TextBoundaryType boundary) const;
    // The unit of text at, before or after a position, looked up within one display line.
    QString unit(
        TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const;
    TextSpan unitSpan(TextSide side, int offset, QAccessible::TextBoundaryType boundary) const;

    mutable std::shared_ptr<const ShownText> indexed_;
    mutable std::optional<ShownTextOffsets> offsets_;
};

} // namespace vellumbry::app
