#pragma once

#include "widgets/TextUnits.h"

#include <QAccessibleWidget>

class QTextEdit;

namespace vellumbry::app {

// A read-only rich text view (a guide) as assistive technology reads it: a read-only multi-line
// text, as the response body is, rather than the label Qt makes of a text browser. Its caret
// and selection are the view's, moved by the keys; a line is a row as laid out on screen, a
// paragraph one of the document's blocks, and characters, words and sentences are looked up
// within their paragraph.
class ReadOnlyDocumentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyDocumentAccessible(QTextEdit& view);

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
    QTextEdit& view() const;
    // The row or the paragraph holding a position, with the paragraph's break when it ends it.
    TextSpan pieceAround(int position, QAccessible::TextBoundaryType boundary) const;
    QString unit(
        TextSide side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const;
};

} // namespace vellumbry::app
