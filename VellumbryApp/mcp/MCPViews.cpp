/*
 * Plugs the MCP widgets into the view registry, so that code holding a ViewRegistry can build them
 * without including their headers. Nothing is built here: each slot gets a function that creates
 * its widget under the given parent when it is called, with the model taken from the context of
 * that call. The response side also gets a maker for long texts, which leads back into the
 * registry.
 */
#include "MCPViews.h"

#include "mcp/MCPCallEditor.h"
#include "mcp/MCPLaunchConfirmation.h"
#include "mcp/MCPPane.h"
#include "mcp/MCPServerViews.h"
#include "widgets/ViewRegistry.h"

namespace vellumbry::app {

void registerMCPViews(ViewRegistry& views)
{
    views.mcpTransportMenu = [](const ViewContext& context, Workspace& workspace, const std::string& requestID,
                                 QWidget* parent) -> QWidget* {
        return new MCPTransportMenu(context.model, workspace, requestID, parent);
    };
    views.mcpConnectButton = [](const ViewContext& context, Workspace& workspace, const std::string& requestID,
                                 QWidget* parent) -> QWidget* {
        return new MCPConnectButton(context.model, workspace, requestID, parent);
    };
    views.mcpServerEditor
        = [](const ViewContext& context, Workspace& workspace, const std::string& requestID,
              QWidget* parent) -> QWidget* { return new MCPServerEditor(context.model, workspace, requestID, parent); };
    views.mcpCallEditor
        = [](const ViewContext& context, Workspace& workspace, const std::string& requestID,
              QWidget* parent) -> QWidget* { return new MCPCallEditor(context.model, workspace, requestID, parent); };
    // Response sides are kept by request kind, so this replaces whatever was registered for mcp
    // before.
    views.responseSides[RequestKind::mcp] = [](const ViewContext& context, Workspace& workspace,
                                                const std::string& requestID, QWidget* parent) -> QWidget* {
        // Long result texts go to the response body's view, which the registry lends.
        const MCPLargeTextMaker largeText
            = [context](std::function<std::string()> text, const QString& label, QWidget* parent) {
                  // The context is captured by value because the maker can run after the factory's
                  // reference argument is gone. makeLargeText is read only at that point, so it
                  // need not be set when the MCP views are registered.
                  return context.views.makeLargeText(context, std::move(text), label, parent);
              };
        return new MCPPane(context.model, workspace, requestID, parent, largeText);
    };
    views.launchConfirmation = [](const ViewContext& context, const PendingLaunch& launch,
                                   std::function<void()> dismiss, QWidget* parent) -> QWidget* {
        // The pending launch carries its own workspace and request ID, which is why this slot
        // takes neither.
        return new MCPLaunchConfirmation(context.model, launch, std::move(dismiss), parent);
    };
}

} // namespace vellumbry::app
