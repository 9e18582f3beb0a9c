#include "widgets/Accessibility.h"

#include "widgets/ComboBoxAccessible.h"
#include "widgets/MenuButtonAccessible.h"
#include "widgets/PageTabs.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QToolButton>

namespace vellumbry::app {

QAccessibleInterface* accessibleInterfaceFor(const QString&, QObject* object)
{
    // Qt asks once for each class of the object, most derived first; every answer here holds for
    // the object whatever class is asked about, so the first ask decides.
    if (auto* describing = dynamic_cast<DescribesItself*>(object))
        return describing->makeAccessibleInterface();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        if (qobject_cast<PageTabList*>(button->parent()))
            return new PageTabAccessible(*button);
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && MenuButtonAccessible::opensMenu(*tool))
            return new MenuButtonAccessible(*tool);
        return nullptr;
    }
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return new ComboBoxAccessible(*combo);
    return nullptr;
}

void installAccessibleInterfaces()
{
    // Qt keeps the factories in one list for the whole process: installing ours a second time
    // would only ask it twice.
    QAccessible::removeFactory(&accessibleInterfaceFor);
    QAccessible::installFactory(&accessibleInterfaceFor);
}

} // namespace vellumbry::app
