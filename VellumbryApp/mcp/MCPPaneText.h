#pragma once

#include "MCPSession.h"

#include "mcp/MCPPrompt.h"
#include "mcp/MCPTool.h"
#include "model/APIRequest.h"
#include "widgets/ThemeColor.h"

#include <string>
#include <string_view>

namespace vellumbry::app {

// What a list tab shows while its list is empty.
struct MCPEmptyState {
    std::string title;
    std::string_view symbol;
    std::string description;

    friend bool operator==(const MCPEmptyState&, const MCPEmptyState&) = default;
};

// The rules of the MCP pane: its status line, its tabs, its empty lists and the "Use" of a tool.
struct MCPPaneText {
    // "Not connected", "Connecting…", "files 1.2.0 · MCP 2025-06-18", "Disconnected".
    static std::string statusText(MCPSession::Status status, const std::optional<MCPServerInfo>& server);
    // What screen readers are told as the session connects: "Connected to files 1.2.0".
    static std::string connectedSentence(const std::optional<MCPServerInfo>& server);
    // The status dot: green while connected, orange while connecting, grey otherwise.
    static ThemeColor statusColor(MCPSession::Status status);
    // "Tools (3)", "Resources (0)", "Prompts (1)", "Result", "Exchange".
    static std::string tabTitle(MCPSession::Pane pane, const MCPSession& session);

    static MCPEmptyState noTools(bool connected);
    static MCPEmptyState noResources(bool connected);
    static MCPEmptyState noPrompts(bool connected);

    // The request after "Use" on a tool: the tool chosen, and its required-arguments object unless
    // the same tool was chosen already with arguments typed.
    static APIRequest usingTool(APIRequest request, const MCPTool& tool);
    // What screen readers are told after "Use", which changes another part of the window: the
    // tool picked on the Call tab, or, where a read-only collection kept the request as it was,
    // that only the tab changed.
    static std::string usedSentence(const MCPTool& tool, bool picked);

    // A prompt argument's field: "code (required)", and its accessible name "review argument code".
    static std::string argumentPlaceholder(const MCPPrompt::Argument& argument);
    static std::string argumentName(const MCPPrompt& prompt, const MCPPrompt::Argument& argument);
};

} // namespace vellumbry::app
