#include "RequestViews.h"

#include "request/RequestScreen.h"
#include "request/URLFocus.h"
#include "widgets/ViewRegistry.h"

#include <memory>

namespace vellumbry::app {

void registerRequestViews(ViewRegistry& views)
{
    // One for the window: a "Go to URL" raised while no request screen was on screen is answered by the next one.
    auto focus = std::make_shared<URLFocus>();
    views.requestScreen
        = [focus](const ViewContext& context, Workspace& workspace, const std::string& requestID,
              QWidget* parent) -> QWidget* { return new RequestScreen(context, workspace, requestID, focus, parent); };
}

} // namespace vellumbry::app
