/*
 * Holds the pane's wording and small decisions: which text, colour or empty state fits a session,
 * and what request comes out of choosing a tool. The functions work from their arguments and keep
 * no state, so they can be called in any order; the tools, resources and prompts lists take their
 * texts from here, and usingTool returns a changed request for the caller to store.
 */
#include "mcp/MCPPaneText.h"

#include "mcp/MCPForm.h"
#include "widgets/Colors.h"

namespace vellumbry::app {

std::string MCPPaneText::statusText(MCPSession::Status status, const std::optional<MCPServerInfo>& server)
{
    switch (status) {
    case MCPSession::Status::idle:
        return "Not connected";
    case MCPSession::Status::connecting:
        return "Connecting\u2026";
    case MCPSession::Status::closed:
        return "Disconnected";
    case MCPSession::Status::connected:
        break;
    }
    if (!server)
        return "Connected";
    std::string name = server->name.value_or("");
    // The space is added only between two parts: a version 1.2.0 without a name gives "1.2.0", and
    // with neither the line starts with "Connected".
    if (server->version)
        name += (name.empty() ? "" : " ") + *server->version;
    return (name.empty() ? "Connected" : name) + " \u00B7 MCP " + server->protocolVersion;
}

std::string MCPPaneText::connectedSentence(const std::optional<MCPServerInfo>& server)
{
    std::string name = server ? server->name.value_or("") : "";
    if (server && server->version)
        name += (name.empty() ? "" : " ") + *server->version;
    return name.empty() ? "Connected." : "Connected to " + name + ".";
}

std::string MCPPaneText::usedSentence(const MCPTool& tool, bool picked)
{
    // The caller reads the request back after the edit to set picked, so false means the tool was
    // not taken over.
    if (!picked)
        return "The Call tab is shown; the collection is read-only, so the request keeps its tool.";
    return "\u201C" + tool.title.value_or(tool.name) + "\u201D is picked on the Call tab.";
}

ThemeColor MCPPaneText::statusColor(MCPSession::Status status)
{
    switch (status) {
    case MCPSession::Status::connected:
        return SystemColor::green;
    case MCPSession::Status::connecting:
        return SystemColor::orange;
    case MCPSession::Status::idle:
    case MCPSession::Status::closed:
        break;
    }
    return ThemeColor::secondaryText();
}

std::string MCPPaneText::tabTitle(MCPSession::Pane pane, const MCPSession& session)
{
    switch (pane) {
    case MCPSession::Pane::tools:
        return "Tools (" + std::to_string(session.tools().size()) + ")";
    case MCPSession::Pane::resources:
        return "Resources (" + std::to_string(session.resources().size()) + ")";
    case MCPSession::Pane::prompts:
        return "Prompts (" + std::to_string(session.prompts().size()) + ")";
    case MCPSession::Pane::result:
        return "Result";
    case MCPSession::Pane::exchange:
        break;
    }
    return "Exchange";
}

MCPEmptyState MCPPaneText::noTools(bool connected)
{
    // The title depends on the connection here as well, not only the description.
    if (connected)
        return { "No Tools", "wrench.and.screwdriver", "This server lists no tools." };
    return { "Not Connected", "wrench.and.screwdriver", "Connect to see the server\u2019s tools." };
}

MCPEmptyState MCPPaneText::noResources(bool connected)
{
    return { "No Resources", "doc",
        connected ? "This server lists no resources." : "Connect to see the server\u2019s resources." };
}

MCPEmptyState MCPPaneText::noPrompts(bool connected)
{
    return { "No Prompts", "text.bubble",
        connected ? "This server lists no prompts." : "Connect to see the server\u2019s prompts." };
}

APIRequest MCPPaneText::usingTool(APIRequest request, const MCPTool& tool)
{
    // Must run before the tool is assigned, as it compares with the old one. With read picked and
    // arguments typed, using read keeps them, while using write replaces them with write's
    // skeleton; empty arguments are filled in either way.
    if (request.mcp.tool != tool.name || request.mcp.arguments.empty())
        request.mcp.arguments = MCPForm::requiredSkeleton(tool.inputSchema);
    request.mcp.tool = tool.name;
    return request;
}

std::string MCPPaneText::argumentPlaceholder(const MCPPrompt::Argument& argument)
{
    return argument.name + (argument.required ? " (required)" : "");
}

std::string MCPPaneText::argumentName(const MCPPrompt& prompt, const MCPPrompt::Argument& argument)
{
    // The prompt's name is included because two prompts may have arguments of the same name.
    return prompt.name + " argument " + argument.name;
}

} // namespace vellumbry::app
