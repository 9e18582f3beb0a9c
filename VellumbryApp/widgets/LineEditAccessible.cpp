/*
 * Answers assistive technology by reading and changing the line edit directly; it keeps no state
 * of its own. Offsets are positions in the field's full text, in UTF-16 units. Both text methods
 * ask hidesText before they give out characters, so what is built on them, such as characterRect,
 * gives nothing for a password.
 */
#include "widgets/LineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

namespace vellumbry::app {

LineEditAccessible::LineEditAccessible(QLineEdit& edit)
    : QAccessibleWidget(&edit, QAccessible::EditableText)
{
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

QLineEdit& LineEditAccessible::edit() const
{
    return *static_cast<QLineEdit*>(widget());
}

bool LineEditAccessible::hidesText() const
{
    // Any mode but Normal counts as hidden, PasswordEchoOnEdit too, even while it shows what is
    // typed.
    return edit().echoMode() != QLineEdit::Normal;
}

QString LineEditAccessible::text(QAccessible::Text kind) const
{
    QString found;
    if (kind == QAccessible::Value) {
        if (!hidesText())
            found = edit().text();
        else if (edit().echoMode() != QLineEdit::NoEcho)
            found = QString(edit().text().size(), QLatin1Char('*'));
    }
    // Whatever is still empty falls to Qt's own answer, and an empty description then to the
    // placeholder, so a description set on the widget wins over it.
    if (found.isEmpty())
        found = QAccessibleWidget::text(kind);
    if (found.isEmpty() && kind == QAccessible::Description)
        found = edit().placeholderText();
    return found;
}

void LineEditAccessible::setText(QAccessible::Text kind, const QString& text)
{
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    // validate may rewrite the string it is given, so it works on a copy, and the rewritten form
    // is what the field gets. Text that is only Intermediate is refused, since it arrives whole
    // and not key by key.
    QString accepted = text;
    if (const QValidator* validator = edit().validator()) {
        int position = 0;
        if (validator->validate(accepted, position) != QValidator::Acceptable)
            return;
    }
    edit().setText(accepted);
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (edit().isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (hidesText())
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so the cast to the exact base must happen here: with several
    // bases, each has its own address within the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !edit().hasSelectedText())
        return;
    *startOffset = edit().selectionStart();
    *endOffset = edit().selectionEnd();
}

int LineEditAccessible::selectionCount() const
{
    return edit().hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        edit().deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // QLineEdit wants a length: 2 to 5 becomes start 2, length 3.
    if (selectionIndex == 0)
        edit().setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const
{
    return edit().cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position)
{
    edit().setCursorPosition(position);
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset || hidesText())
        return {};
    return edit().text().mid(startOffset, endOffset - startOffset);
}

int LineEditAccessible::characterCount() const
{
    // Counts hidden characters too, which matches the number of stars in a password's value.
    return int(edit().text().size());
}

QRect LineEditAccessible::characterRect(int offset) const
{
    const QString character = text(offset, offset + 1);
    if (character.isEmpty())
        return {};
    // Measured from the caret, which the field places itself, whatever it has scrolled by.
    const QFontMetrics metrics(edit().font());
    const QString shown = edit().text();
    const QRect caret = edit().inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // With the caret at 3 drawn at x 50 and characters 8 wide, offset 5 lies at 50 + 40 - 24 = 66.
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(offset))
        - metrics.horizontalAdvance(shown.left(edit().cursorPosition()));
    const int width = metrics.horizontalAdvance(character);
    if (width == 0)
        return {};
    const QRect local(x, caret.y(), width, std::max(caret.height(), metrics.height()));
    return QRect(edit().mapToGlobal(local.topLeft()), local.size());
}

int LineEditAccessible::offsetAtPoint(const QPoint& point) const
{
    return edit().cursorPositionAt(edit().mapFromGlobal(point));
}

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The end first, then the start: each move scrolls the caret into view, and the start, coming
    // last, is sure to be visible. The caret stays at startIndex.
    edit().setCursorPosition(endIndex);
    edit().setCursorPosition(startIndex);
}

QString LineEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    edit().setText(edit().text().remove(startOffset, endOffset - startOffset));
}

void LineEditAccessible::insertText(int offset, const QString& text)
{
    edit().setText(edit().text().insert(offset, text));
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    edit().setText(edit().text().replace(startOffset, endOffset - startOffset, text));
}

} // namespace vellumbry::app
