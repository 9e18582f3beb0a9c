#include "TrayViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerTrayViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
