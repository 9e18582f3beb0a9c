#include "SheetViews.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerSheetViews(ViewRegistry& views)
{
    (void)views;
}

}  // namespace vellumbry::app
