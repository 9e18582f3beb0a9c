#pragma once

// A control worked as assistive technology works it: through the actions its accessible
// interface offers, which a screen reader calls over AT-SPI. A check box's "Toggle" changes its
// state without a click, so what listens only to clicks never hears of it.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>

namespace vellumbry::app::testing {

// Does the action (QAccessibleActionInterface::toggleAction(), …); false when the control does
// not offer it now (a disabled box offers none).
inline bool doAccessibleAction(QObject* control, const QString& action)
{
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface* actions = described ? described->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

inline bool toggleAsAssistiveTechnology(QObject* control)
{
    return doAccessibleAction(control, QAccessibleActionInterface::toggleAction());
}

} // namespace vellumbry::app::testing
