#pragma once

#include "widgets/TextUnits.h"

#include <QAccessibleWidget>

class QLineEdit;

namespace vellumbry::app {

// A line edit as assistive technology reads it, in place of Qt's own: the same text, caret,
// selection and editing, with characters, words and sentences looked up by textUnit, since
// Qt 6.4's lookup never returns at the start of a field that begins between two words
// ("{{baseUrl}}/users", a search for "{"). A field that hides its text (a password) gives none of
// its characters: its value is as many stars as it holds, its text and its units empty.
class LineEditAccessible : public QAccessibleWidget, public WholeTextUnits, public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit& edit);

    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QLineEdit& edit() const;
    bool hidesText() const;
};

} // namespace vellumbry::app
