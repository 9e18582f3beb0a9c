#include "ResponseViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerResponseViews(ViewRegistry& views)
{
    (void)views;
}

} // namespace vellumbry::app
