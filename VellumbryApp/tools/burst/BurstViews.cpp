/*
 * Registers the factory that builds the burst sheet's widget, resolving the workspace by the id
 * the sheet carries.
 */
#include "tools/burst/BurstViews.h"

#include "tools/burst/BurstView.h"

#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerBurstViews(ViewRegistry& views)
{
    views.addSheet<Sheet::Burst>(
        [](const ViewContext& context, const Sheet& sheet, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            const auto& burst = std::get<Sheet::Burst>(sheet.value);
            Workspace* workspace = context.model.workspace(burst.workspace);
            // BurstView takes the workspace by reference, so a failed lookup gives a bare widget
            // instead.
            if (!workspace)
                return new QWidget(parent);
            return new BurstView(context.model, *workspace, burst.requestID, std::move(dismiss), parent);
        });
}

} // namespace vellumbry::app
