/*
 * Gives the registry a maker for the acknowledgements sheet, which builds a new view around the
 * dismiss callback at each call.
 */
#include "ShellViews.h"

#include "AcknowledgementsView.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerShellViews(ViewRegistry& views)
{
    views.addSheet<Sheet::Acknowledgements>(
        [](const ViewContext&, const Sheet&, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            return new AcknowledgementsView(std::move(dismiss), parent);
        });
}

} // namespace vellumbry::app
