/*
 * Registers the factory that builds the MCP bundle export view, with its dialogs and desktop, when
 * that sheet is asked for.
 */
#include "BundleViews.h"

#include "MCPBExportView.h"
#include "model/Selection.h"
#include "widgets/ViewRegistry.h"
#include "widgets/platform/QtDesktop.h"
#include "widgets/platform/QtDialogs.h"

#include <QPointer>

namespace vellumbry::app {

void registerBundleViews(ViewRegistry& views)
{
    views.addSheet<Sheet::MCPBExport>(
        [](const ViewContext&, const Sheet& sheet, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            const auto& request = std::get<Sheet::MCPBExport>(sheet.value);
            // The panels belong to the window the export view stands in.
            auto owner = std::make_shared<QPointer<QWidget>>();
            // The dialogs have to exist before the view does, so they look up its window at each
            // call through a shared pointer filled in afterwards. Once the view is deleted, that
            // pointer reads null.
            auto dialogs = std::make_shared<QtDialogs>([owner] { return owner->isNull() ? nullptr : (*owner)->window(); });
            auto* view = new MCPBExportView(
                request.folder, std::move(dialogs), std::make_shared<QtDesktop>(), std::move(dismiss), parent);
            *owner = view;
            return view;
        });
}

}  // namespace vellumbry::app
