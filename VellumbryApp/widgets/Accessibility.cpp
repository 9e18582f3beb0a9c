#include "widgets/Accessibility.h"

#include "widgets/ComboBoxAccessible.h"
#include "widgets/MenuButtonAccessible.h"
#include "widgets/PageTabs.h"
#include "widgets/TabBarAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QTabBar>
#include <QToolButton>

namespace vellumbry::app {

QAccessibleInterface* accessibleInterfaceFor(const QString& className, QObject* object)
{
    // Qt asks once for each class of the object, most derived first; every answer here but the
    // last holds for the object whatever class is asked about, so the first ask decides. The
    // last waits for the ask about QWidget itself, so that Qt's own answers for the classes
    // between (a main window, a dialog) come first.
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
    if (auto* bar = qobject_cast<QTabBar*>(object))
        return new TabBarAccessible(*bar);
    // A window made of a plain widget (Settings) is a window, not the filler Qt takes it for.
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && widget->isWindow() && className == QLatin1String("QWidget"))
        return new QAccessibleWidget(widget, QAccessible::Window);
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
