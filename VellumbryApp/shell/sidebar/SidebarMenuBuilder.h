#pragma once

#include "SidebarMenus.h"

#include <functional>
#include <vector>

class QMenu;

namespace vellumbry::app {

// Puts the items of a sidebar menu into a Qt menu. Choosing one calls `chosen` with it on the next
// turn of the event loop, once the menu has closed, so that a command may close the collection the
// menu belongs to or open a panel of its own.
void fillMenu(
    QMenu& menu, const std::vector<SidebarMenuItem>& items, const std::function<void(const SidebarMenuItem&)>& chosen);

} // namespace vellumbry::app
