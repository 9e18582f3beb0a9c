#include "ToolViews.h"

#include "burst/BurstViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerToolViews(ViewRegistry& views)
{
    registerBurstViews(views);
}

}  // namespace vellumbry::app
