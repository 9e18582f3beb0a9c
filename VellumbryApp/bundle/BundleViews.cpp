#include "BundleViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerBundleViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
