#include "ToolViews.h"

#include "burst/BurstViews.h"
#include "paging/PagingViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerToolViews(ViewRegistry& views)
{
    registerBurstViews(views);
    registerPagingViews(views);
}

}  // namespace vellumbry::app
