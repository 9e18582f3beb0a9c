/*
 * Stores a factory that makes a SidebarView from a window's context, with the current date and
 * time as its clock.
 */
#include "SidebarViews.h"

#include "SidebarView.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerSidebarViews(ViewRegistry& views)
{
    views.sidebar = [](const ViewContext& context, QWidget* parent) {
        return new SidebarView(context.model, &QDateTime::currentDateTime, parent);
    };
}

} // namespace vellumbry::app
