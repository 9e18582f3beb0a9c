// What screen readers are told of an MCP session: that it connected, each result as it comes, and
// what "Use" on a tool changed.
#include "mcp/MCPPaneText.h"
#include "mcp/MCPResultText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Builds a result with one text block per string. The strings are taken by value so that they can
// be moved into the blocks.
MCPResult texts(std::vector<std::string> blocks, bool isError = false)
{
    MCPResult result;
    for (std::string& block : blocks)
        result.content.push_back(MCPContent { MCPContent::Text { std::move(block) } });
    result.isError = isError;
    return result;
}

// Texts are joined with a space, and seconds are spoken as milliseconds: 0.012 becomes "12 ms".
// Without a time that part is left out, and without any text the sentence ends after the title.
TEST(MCPSpoken, aResultByItsCallTimeAndTexts)
{
    const std::string long_(400, 'x');
    const std::string cutInsideACharacter = std::string(MCPResultText::spokenLimit - 1, 'y') + "\u00e9tude";
    const struct {
        const char* what;
        std::string title;
        MCPResult result;
        std::optional<double> seconds;
        std::string sentence;
    } cases[] = {
        { "texts", "echo", texts({ "Echo: hi", "again" }), 0.012, "Result of echo in 12 ms: Echo: hi again" },
        { "a tool error", "add", texts({ "bad input" }, true), 0.003, "Tool error from add in 3 ms: bad input" },
        { "no text", "read", MCPResult(), std::nullopt, "Result of read." },
        { "a long text cut", "echo", texts({ long_ }), std::nullopt,
            "Result of echo: " + std::string(MCPResultText::spokenLimit, 'x') + "\u2026" },
        { "never inside a character", "echo", texts({ cutInsideACharacter }), std::nullopt,
            "Result of echo: " + std::string(MCPResultText::spokenLimit - 1, 'y') + "\u2026" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(MCPResultText::spoken(each.title, each.result, each.seconds), each.sentence) << each.what;
}

TEST(MCPSpoken, aConnectionByTheServersNameAndVersion)
{
    MCPServerInfo server;
    // A protocol version alone doesn't name the server, so the sentence stays the same as with no
    // server info.
    server.protocolVersion = "2025-06-18";
    EXPECT_EQ(MCPPaneText::connectedSentence(std::nullopt), "Connected.");
    EXPECT_EQ(MCPPaneText::connectedSentence(server), "Connected.");
    server.name = "files";
    server.version = "1.2.0";
    EXPECT_EQ(MCPPaneText::connectedSentence(server), "Connected to files 1.2.0.");
}

TEST(MCPSpoken, aToolUsedByItsTitleOrNameOrThatTheRequestKeptItsTool)
{
    // With no title set the name is spoken; once there is a title, it takes the name's place.
    MCPTool tool;
    tool.name = "shout";
    EXPECT_EQ(MCPPaneText::usedSentence(tool, true), "\u201Cshout\u201D is picked on the Call tab.");
    tool.title = "Shout It";
    EXPECT_EQ(MCPPaneText::usedSentence(tool, true), "\u201CShout It\u201D is picked on the Call tab.");
    // With false the sentence names no tool, since the request's own one was not replaced.
    EXPECT_EQ(MCPPaneText::usedSentence(tool, false),
        "The Call tab is shown; the collection is read-only, so the request keeps its tool.");
}

} // namespace
} // namespace vellumbry::app
