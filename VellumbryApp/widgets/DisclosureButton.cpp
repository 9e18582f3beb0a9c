/*
 * A tool button that opens and closes a section, and the accessible interface that tells it as
 * expanded or collapsed instead of checked. The checked state drives everything: a click or an
 * accessible press toggles it, and the toggled signal then turns the arrow and reports the change.
 * State queries read the button afresh, so they need no copy to be kept in step.
 */
#include "widgets/DisclosureButton.h"

#include "widgets/AtSpiState.h"

#include <QAccessibleWidget>

namespace vellumbry::app {

namespace {

class DisclosureAccessible : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(DisclosureButton& button)
        : QAccessibleWidget(&button, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Cleared after the base class has filled in the state, because the button really is
        // checkable and would otherwise be told as a toggle as well.
        state.checkable = false;
        state.checked = false;
        state.expandable = true;
        state.expanded = button().isOpen();
        state.collapsed = !button().isOpen();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // A name set on the widget wins; without one the title serves.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button().text();
        return QAccessibleWidget::text(kind);
    }

    // Replaces the base class's list rather than adding to it, so no toggle action is offered
    // beside the press.
    QStringList actionNames() const override { return { pressAction(), setFocusAction() }; }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            if (widget()->isEnabled())
                button().click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    DisclosureButton& button() const { return *static_cast<DisclosureButton*>(widget()); }
};

} // namespace

DisclosureButton::DisclosureButton(const QString& title, QWidget* parent)
    : QToolButton(parent)
{
    setText(title);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Matches the unchecked state the button starts in; the handler below only runs on a change.
    setArrowType(Qt::RightArrow);
    setAutoRaise(true);
    connect(this, &QToolButton::toggled, this, [this](bool open) {
        setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // Told as expanded or collapsed; the checked state the button tells is kept from the
        // bridge (installAccessibleInterfaces). Qt's AT-SPI bridge drops the event, so on Linux the
        // state goes to screen readers by itself.
        QAccessible::State changed;
        // The event carries which states changed, not their new values. Both flip at every toggle,
        // so both are set whether the button opened or closed.
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        tellExpandedChanged(*this, open);
    });
}

QAccessibleInterface* DisclosureButton::makeAccessibleInterface()
{
    return new DisclosureAccessible(*this);
}

} // namespace vellumbry::app
