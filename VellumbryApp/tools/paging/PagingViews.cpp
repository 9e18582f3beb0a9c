/*
 * Registers the factory that turns a Sheet::Paginate value into a PaginationView on the workspace
 * it names.
 */
#include "PagingViews.h"

#include "PaginationView.h"

#include "AppModel.h"

#include "widgets/ViewRegistry.h"
#include "widgets/platform/QtDialogs.h"

#include <QPointer>

namespace vellumbry::app {

void registerPagingViews(ViewRegistry& views)
{
    views.addSheet<Sheet::Paginate>([](const ViewContext& context, const Sheet& sheet, std::function<void()> dismiss,
                                        QWidget* parent) -> QWidget* {
        const auto& paginate = std::get<Sheet::Paginate>(sheet.value);
        Workspace* workspace = context.model.workspace(paginate.workspace);
        // PaginationView takes a Workspace reference, so a failed lookup yields a blank widget
        // instead.
        if (!workspace)
            return new QWidget(parent);
        // The save panel belongs to the window the sheet stands in.
        auto owner = std::make_shared<QPointer<QWidget>>();
        // The dialogs are made before the view they serve, so the lambda finds it through a shared
        // slot filled afterwards; the QPointer reads null until then and again once the view is
        // destroyed.
        auto dialogs = std::make_shared<QtDialogs>([owner] { return owner->isNull() ? nullptr : (*owner)->window(); });
        auto* view = new PaginationView(
            context.model, *workspace, paginate.requestID, std::move(dialogs), std::move(dismiss), parent);
        *owner = view;
        return view;
    });
}

} // namespace vellumbry::app
