/*
 * Adds the paging views to the registry it is given.
 */
#include "ToolViews.h"

#include "paging/PagingViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerToolViews(ViewRegistry& views)
{
    registerPagingViews(views);
}

}  // namespace vellumbry::app
