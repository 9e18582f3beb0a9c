#include "MCPViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerMCPViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
