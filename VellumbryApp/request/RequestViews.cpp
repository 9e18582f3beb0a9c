#include "RequestViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerRequestViews(ViewRegistry& views)
{
    (void)views;
}

} // namespace vellumbry::app
