#include "AppListViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerAppListViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
