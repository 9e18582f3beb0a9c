#include "SidebarViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerSidebarViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
