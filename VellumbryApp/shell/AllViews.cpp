/*
 * Passes one ViewRegistry through the register function of each area in turn. It has to run before
 * a view such as DetailView asks that registry for a page, and a new area needs its include and
 * its call here.
 */
#include "AllViews.h"

#include "VindalorKit/AppListViews.h"
#include "bundle/BundleViews.h"
#include "mcp/MCPViews.h"
#include "request/RequestViews.h"
#include "response/ResponseViews.h"
#include "sheets/SheetViews.h"
#include "shell/ShellViews.h"
#include "shell/UpdateBannerViews.h"
#include "shell/sidebar/SidebarViews.h"
#include "shell/tray/TrayViews.h"
#include "tools/ToolViews.h"

namespace vellumbry::app {

void registerAllViews(ViewRegistry& views)
{
    registerShellViews(views);
    registerSidebarViews(views);
    registerRequestViews(views);
    registerResponseViews(views);
    registerSheetViews(views);
    registerToolViews(views);
    registerMCPViews(views);
    registerBundleViews(views);
    registerTrayViews(views);
    registerUpdateBannerViews(views);
    registerAppListViews(views);
}

} // namespace vellumbry::app
