#include "UpdateBannerViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerUpdateBannerViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
