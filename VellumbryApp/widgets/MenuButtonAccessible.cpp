/*
 * Presents a tool button as a menu button: its press and show-menu actions both open the menu, and
 * other actions go to Qt's widget handling.
 */
#include "widgets/MenuButtonAccessible.h"

#include <QMenu>
#include <QToolButton>

namespace vellumbry::app {

MenuButtonAccessible::MenuButtonAccessible(QToolButton& button)
    : QAccessibleWidget(&button, QAccessible::ButtonMenu)
{
}

bool MenuButtonAccessible::opensMenu(const QToolButton& button)
{
    return button.popupMode() == QToolButton::InstantPopup;
}

QToolButton& MenuButtonAccessible::button() const
{
    return *static_cast<QToolButton*>(widget());
}

QString MenuButtonAccessible::text(QAccessible::Text kind) const
{
    // An accessible name set on the widget wins; otherwise the label is read without its mnemonic
    // mark, "&File" as "File".
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QString(button().text()).remove(QLatin1Char('&'));
    return QAccessibleWidget::text(kind);
}

QAccessible::State MenuButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = true;
    state.pressed = button().isDown();
    return state;
}

QStringList MenuButtonAccessible::actionNames() const
{
    return QStringList { pressAction(), showMenuAction() } + QAccessibleWidget::actionNames();
}

void MenuButtonAccessible::doAction(const QString& name)
{
    if (name != pressAction() && name != showMenuAction()) {
        QAccessibleWidget::doAction(name);
        return;
    }
    // Assistive technology can ask for an action at any time, so a disabled button has to be
    // turned away here.
    if (!button().isEnabled())
        return;
    // Without a menu there is nothing to show, so the action falls back to a plain click.
    if (!button().menu()) {
        button().click();
        return;
    }
    // Later: the menu runs an event loop of its own, and the screen reader waits for this call
    // to return.
    QMetaObject::invokeMethod(&button(), &QToolButton::showMenu, Qt::QueuedConnection);
}

QStringList MenuButtonAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

} // namespace vellumbry::app
