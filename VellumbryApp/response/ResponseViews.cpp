/*
 * Fills the registry's slots with functions that each build one view when called, so registering
 * creates no widget. The registered functions capture nothing and take the model, the workspace or
 * entry, and the parent from their arguments.
 */
#include "ResponseViews.h"

#include "response/BodyTextPage.h"
#include "response/BodyTextView.h"
#include "response/HistoryDetail.h"
#include "response/ResponsePane.h"
#include "response/SocketLogView.h"

#include "AppModel.h"
#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerResponseViews(ViewRegistry& views)
{
    // One function serves both HTTP and GraphQL, so a change here reaches both kinds.
    const ViewRegistry::RequestView pane
        = [](const ViewContext& context, Workspace& workspace, const std::string& requestID,
              QWidget* parent) -> QWidget* { return new ResponsePane(context.model, workspace, requestID, parent); };
    views.responseSides[RequestKind::http] = pane;
    views.responseSides[RequestKind::graphql] = pane;
    views.responseSides[RequestKind::websocket] = [](const ViewContext& context, Workspace& workspace,
                                                      const std::string& requestID, QWidget* parent) -> QWidget* {
        // The session comes from the model, looked up by request and workspace; the view is only
        // handed it.
        return new SocketLogView(context.model, context.model.socketSession(requestID, workspace), parent);
    };
    views.historyDetail = [](const ViewContext& context, const HistoryEntry& entry, QWidget* parent) -> QWidget* {
        return new HistoryDetail(context.model, entry, parent);
    };
    views.largeText = [](const ViewContext& context, std::function<std::string()> text, const QString& label,
                          QWidget* parent) -> QWidget* {
        BodyTextPage* page = BodyTextPage::showing(context.model, std::move(text), parent);
        // The label is not drawn by this code; it becomes the text view's name for screen readers.
        page->textView()->setAccessibleName(label);
        return page;
    };
}

} // namespace vellumbry::app
