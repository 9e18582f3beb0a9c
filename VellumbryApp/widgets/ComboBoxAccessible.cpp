/*
 * Presents a combo box to assistive technology through Qt's accessibility interfaces. Everything
 * is read from the live widget at each call, so nothing here needs updating when the entry changes
 * or the list opens. entry() is the one source of both the value and the text functions, which
 * keeps them in agreement. What the base class does well enough, such as other kinds of text and
 * other actions, is passed on to it.
 */
#include "widgets/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace vellumbry::app {

ComboBoxAccessible::ComboBoxAccessible(QComboBox& combo)
    : QAccessibleWidget(&combo, QAccessible::ComboBox)
{
}

QComboBox& ComboBoxAccessible::combo() const
{
    // The cast holds because the constructor takes nothing but a QComboBox.
    return *static_cast<QComboBox*>(widget());
}

QString ComboBoxAccessible::entry() const
{
    // In an editable box this is what has been typed so far, which need not be one of the entries.
    return combo().isEditable() && combo().lineEdit() ? combo().lineEdit()->text() : combo().currentText();
}

QString ComboBoxAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return entry();
    return QAccessibleWidget::text(kind);
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const bool open = combo().view() && combo().view()->isVisible();
    state.expandable = true;
    state.expanded = open;
    state.collapsed = !open;
    state.hasPopup = true;
    state.editable = combo().isEditable();
    state.readOnly = !combo().isEditable();
    return state;
}

int ComboBoxAccessible::childCount() const
{
    // The list is child 0 and the line edit, if there is one, child 1. child() and indexOfChild()
    // must keep to the same numbering.
    return combo().isEditable() && combo().lineEdit() ? 2 : 1;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(combo().view());
    if (index == 1 && combo().isEditable())
        return QAccessible::queryAccessibleInterface(combo().lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == combo().view())
        return 0;
    if (combo().isEditable() && child->object() == combo().lineEdit())
        return 1;
    return -1;
}

void* ComboBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // An editable combo box has a line edit of its own for the text.
    if (type == QAccessible::TextInterface && !combo().isEditable())
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QStringList { showMenuAction(), pressAction() } + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString& name)
{
    if (name != showMenuAction() && name != pressAction()) {
        QAccessibleWidget::doAction(name);
        return;
    }
    // A disabled box ignores both actions, as it would a click.
    if (!combo().isEnabled())
        return;
    // Both actions toggle, so a second press closes the list.
    if (combo().view()->isVisible())
        combo().hidePopup();
    else
        combo().showPopup();
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

QString ComboBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = entry();
    startOffset = std::clamp(startOffset, 0, int(shown.size()));
    // A negative end means the end of the text, and an end before the start gives an empty text:
    // for "JSON", 1 to 3 is "SO", 2 to -1 is "ON" and 3 to 1 is empty.
    endOffset = endOffset < 0 ? int(shown.size()) : std::clamp(endOffset, startOffset, int(shown.size()));
    return shown.mid(startOffset, endOffset - startOffset);
}

int ComboBoxAccessible::characterCount() const
{
    return int(entry().size());
}

} // namespace vellumbry::app
