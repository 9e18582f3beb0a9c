/*
 * Checks the wording and small decisions behind the MCP pane without building a widget. Session
 * states, server details and parsed JSON go in, and texts, colors, empty states or a changed
 * request come out. The request test also fixes when "Use" may replace arguments that are already
 * there.
 */
#include "mcp/MCPPaneText.h"

#include "widgets/Colors.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using Status = MCPSession::Status;

// Both the name and the version can be missing. The protocol revision is fixed, so the expected
// texts can spell it out.
MCPServerInfo server(std::optional<std::string> name, std::optional<std::string> version)
{
    MCPServerInfo info;
    info.protocolVersion = "2025-06-18";
    info.name = std::move(name);
    info.version = std::move(version);
    return info;
}

} // namespace

TEST(MCPPaneText, StatusLineSaysWhoAnsweredAndOnWhichRevision)
{
    struct Case {
        Status status;
        std::optional<MCPServerInfo> server;
        std::string text;
    };
    // Name and version are joined by a space, and a missing one leaves no gap. With neither,
    // "Connected" stands in front of the revision; with no server details at all, the revision is
    // dropped too. A closed session says "Disconnected" even though its server is still known.
    const Case cases[] = {
        { Status::idle, std::nullopt, "Not connected" },
        { Status::connecting, std::nullopt, "Connecting\u2026" },
        { Status::closed, server("files", "1"), "Disconnected" },
        { Status::connected, std::nullopt, "Connected" },
        { Status::connected, server("files", "1.2.0"), "files 1.2.0 \u00B7 MCP 2025-06-18" },
        { Status::connected, server("files", std::nullopt), "files \u00B7 MCP 2025-06-18" },
        { Status::connected, server(std::nullopt, "3"), "3 \u00B7 MCP 2025-06-18" },
        { Status::connected, server(std::nullopt, std::nullopt), "Connected \u00B7 MCP 2025-06-18" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MCPPaneText::statusText(c.status, c.server), c.text);
    }
    EXPECT_EQ(MCPPaneText::statusColor(Status::connected), SystemColor::green);
    EXPECT_EQ(MCPPaneText::statusColor(Status::connecting), SystemColor::orange);
    EXPECT_EQ(MCPPaneText::statusColor(Status::closed), ThemeColor::secondaryText());
}

TEST(MCPPaneText, TabsCountTheListsAndEmptyListsSayWhy)
{
    // A new session has empty lists, so the counts are 0. Exchange has no count.
    MCPSession session;
    EXPECT_EQ(MCPPaneText::tabTitle(MCPSession::Pane::tools, session), "Tools (0)");
    EXPECT_EQ(MCPPaneText::tabTitle(MCPSession::Pane::prompts, session), "Prompts (0)");
    EXPECT_EQ(MCPPaneText::tabTitle(MCPSession::Pane::exchange, session), "Exchange");

    // The flag says whether the session is connected. Only the tools list changes its title to
    // "Not Connected"; resources keep "No Resources" and tell the difference in the description.
    EXPECT_EQ(MCPPaneText::noTools(false),
        (MCPEmptyState { "Not Connected", "wrench.and.screwdriver", "Connect to see the server\u2019s tools." }));
    EXPECT_EQ(MCPPaneText::noTools(true).title, "No Tools");
    EXPECT_EQ(MCPPaneText::noResources(false),
        (MCPEmptyState { "No Resources", "doc", "Connect to see the server\u2019s resources." }));
    EXPECT_EQ(
        MCPPaneText::noPrompts(true), (MCPEmptyState { "No Prompts", "text.bubble", "This server lists no prompts." }));
}

TEST(MCPPaneText, UseKeepsTheArgumentsOfTheChosenToolAndStartsAnotherOneAfresh)
{
    const MCPTool echo = MCPTool::fromJSON(Tree::parseJSON(
        R"({"name": "echo", "inputSchema": {"properties": {"text": {"type": "string"}}, "required": ["text"]}})"));
    APIRequest request("r", "r", RequestKind::mcp, "", "");
    request.mcp.tool = "add";
    request.mcp.arguments = "{\"a\": 1}";

    // usingTool() returns a changed copy. The request itself keeps its arguments, which the next
    // check relies on.
    const APIRequest other = MCPPaneText::usingTool(request, echo);
    EXPECT_EQ(other.mcp.tool, "echo");
    EXPECT_EQ(other.mcp.arguments, "{\n  \"text\": \"\"\n}");

    // With the tool already chosen, the arguments are kept as written, even though echo's schema
    // has no "a".
    request.mcp.tool = "echo";
    EXPECT_EQ(MCPPaneText::usingTool(request, echo).mcp.arguments, "{\"a\": 1}");
    // Empty arguments count as not filled in, so even the chosen tool gets its template.
    request.mcp.arguments = "";
    EXPECT_EQ(MCPPaneText::usingTool(request, echo).mcp.arguments, "{\n  \"text\": \"\"\n}");
}

TEST(MCPPaneText, PromptArgumentFields)
{
    // "style" doesn't say whether it is required and so is treated as optional.
    const MCPPrompt prompt = MCPPrompt::fromJSON(
        Tree::parseJSON(R"({"name": "review", "arguments": [{"name": "code", "required": true}, {"name": "style"}]})"));
    EXPECT_EQ(MCPPaneText::argumentPlaceholder(prompt.arguments[0]), "code (required)");
    EXPECT_EQ(MCPPaneText::argumentPlaceholder(prompt.arguments[1]), "style");
    EXPECT_EQ(MCPPaneText::argumentName(prompt, prompt.arguments[0]), "review argument code");
}

} // namespace vellumbry::app
