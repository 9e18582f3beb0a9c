/*
 * Turns a list of menu items into separators, nested menus and actions, calling itself with the
 * same callback for each submenu.
 */
#include "SidebarMenuBuilder.h"

#include "widgets/PlainText.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace vellumbry::app {

void fillMenu(
    QMenu& menu, const std::vector<SidebarMenuItem>& items, const std::function<void(const SidebarMenuItem&)>& chosen)
{
    for (const SidebarMenuItem& item : items) {
        if (item.isRule()) {
            menu.addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            QMenu* submenu = menu.addMenu(qString(item.title));
            submenu->setEnabled(item.enabled);
            fillMenu(*submenu, item.submenu, chosen);
            continue;
        }
        QAction* action = menu.addAction(qString(item.title));
        action->setEnabled(item.enabled);
        // The lambdas hold their own copies of the item and the callback, so neither has to
        // outlive this call. The timer is given no context object, so the choice still runs if the
        // menu is destroyed first.
        QObject::connect(action, &QAction::triggered, &menu,
            [item, chosen] { QTimer::singleShot(0, [item, chosen] { chosen(item); }); });
    }
}

} // namespace vellumbry::app
