#include "ToolViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerToolViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
