#include "widgets/PageTabs.h"

#include <QAbstractButton>
#include <QChildEvent>

namespace vellumbry::app {

PageTabList::PageTabList(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(label);
}

QAccessibleInterface* PageTabList::makeAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::PageTabList);
}

void PageTabList::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Polished, not added: a child is added while it is still being made, before it is a button.
    if (event->type() != QEvent::ChildPolished)
        return;
    // Chosen and no longer chosen are told as the tab's selected state; the button's own events
    // (checked, which a tab is not) are kept from the bridge (installAccessibleInterfaces).
    if (auto* tab = qobject_cast<QAbstractButton*>(event->child()))
        connect(tab, &QAbstractButton::toggled, this, &PageTabList::tellSelected, Qt::UniqueConnection);
}

void PageTabList::tellSelected()
{
    auto* tab = qobject_cast<QAbstractButton*>(sender());
    if (!tab)
        return;
    // Qt 6.4's AT-SPI bridge drops a change of the selected state and sends none for a list's
    // selection; what it passes is a selection event of the tab, as its selected state.
    QAccessibleEvent event(tab, tab->isChecked() ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

PageTabAccessible::PageTabAccessible(QAbstractButton& tab)
    : QAccessibleWidget(&tab, QAccessible::PageTab)
{
}

QAbstractButton& PageTabAccessible::tab() const
{
    return *static_cast<QAbstractButton*>(widget());
}

QAccessible::State PageTabAccessible::state() const
{
    // A tab is chosen or not; it is not a check box, whatever the button underneath.
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = false;
    state.checked = false;
    state.selectable = true;
    state.selected = tab().isChecked();
    return state;
}

QString PageTabAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
        return tab().text();
    return QAccessibleWidget::text(kind);
}

QStringList PageTabAccessible::actionNames() const
{
    QStringList names { pressAction() };
    if (widget()->focusPolicy() != Qt::NoFocus)
        names << setFocusAction();
    return names;
}

void PageTabAccessible::doAction(const QString& name)
{
    if (!widget()->isEnabled())
        return;
    if (name == pressAction())
        tab().click();
    else if (name == setFocusAction())
        widget()->setFocus(Qt::OtherFocusReason);
}

QStringList PageTabAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

} // namespace vellumbry::app
