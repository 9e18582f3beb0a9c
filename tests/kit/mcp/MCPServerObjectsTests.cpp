/*
 * Pins how the MCP value types are read from a server's JSON and how forgiving that reading is.
 * The tests parse a literal with json(), hand the tree to a fromJSON factory and compare the
 * resulting fields, sharing no state between them. Members that are missing or of an odd kind are
 * expected to give defaults or converted text, not an error. The last test fills MCPServerInfo by
 * hand and checks its capability and revision queries.
 */
#include "mcp/MCPPrompt.h"
#include "mcp/MCPResource.h"
#include "mcp/MCPServerInfo.h"
#include "mcp/MCPTool.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

Tree json(const char* text)
{
    return Tree::parseJSON(text);
}

TEST(MCPTool, ReadsAWholeEntry)
{
    const Tree entry = json(R"({"name":"echo","title":"Echo","description":"Says it back",
        "inputSchema":{"type":"object","properties":{"message":{"type":"string"}}},
        "annotations":{"readOnlyHint":true}})");
    const MCPTool tool = MCPTool::fromJSON(entry);
    EXPECT_EQ(tool.name, "echo");
    EXPECT_EQ(tool.title, "Echo");
    EXPECT_EQ(tool.description, "Says it back");
    EXPECT_EQ(tool.inputSchema, *entry["inputSchema"]);
    EXPECT_EQ(tool.annotations, *entry["annotations"]);
    EXPECT_EQ(tool.raw, entry);
}

TEST(MCPTool, MissingOrOddMembersGiveDefaults)
{
    // The number 7 becomes the text "7". An absent schema turns into an empty object, whereas an
    // absent title or annotations stay unset.
    const MCPTool bare = MCPTool::fromJSON(json(R"({"name":7})"));
    EXPECT_EQ(bare.name, "7");
    EXPECT_EQ(bare.inputSchema, Tree::object({}));
    EXPECT_EQ(bare.title, std::nullopt);
    EXPECT_EQ(bare.annotations, std::nullopt);
    EXPECT_TRUE(bare.hintLabels().empty());

    EXPECT_EQ(MCPTool::fromJSON(json(R"({"annotations":{"title":"From hints"}})")).title, "From hints");
    // A scalar title wins even when it is false; the title from the annotations steps in when the
    // outer one is absent or, like [1] below, is no scalar.
    EXPECT_EQ(MCPTool::fromJSON(json(R"({"title":false,"annotations":{"title":"x"}})")).title, "false");
    EXPECT_EQ(MCPTool::fromJSON(json(R"({"title":[1],"annotations":{"title":"x"}})")).title, "x");
    EXPECT_EQ(MCPTool::fromJSON(json(R"({"inputSchema":true})")).inputSchema, Tree::boolean(true));

    const MCPTool notAnObject = MCPTool::fromJSON(json("[1]"));
    EXPECT_EQ(notAnObject.name, "");
    EXPECT_EQ(notAnObject.raw, json("[1]"));
}

TEST(MCPTool, HintLabelsInFixedOrderForTrueHints)
{
    // The text "TRUE" counts as true but the number 1 does not, so idempotentHint gives no label
    // here.
    const MCPTool tool = MCPTool::fromJSON(json(R"({"annotations":{"openWorldHint":"TRUE","readOnlyHint":true,
        "destructiveHint":false,"idempotentHint":1}})"));
    EXPECT_EQ(tool.hintLabels(), (std::vector<std::string> { "read only", "open world" }));
    const MCPTool all = MCPTool::fromJSON(json(R"({"annotations":{"idempotentHint":true,"destructiveHint":"true",
        "readOnlyHint":true,"openWorldHint":true}})"));
    EXPECT_EQ(all.hintLabels(), (std::vector<std::string> { "read only", "destructive", "idempotent", "open world" }));
}

TEST(MCPResource, NameFallsBackToURI)
{
    const MCPResource named = MCPResource::fromJSON(
        json(R"({"uri":"file:///a.txt","name":"a","title":"A","description":"d","mimeType":"text/plain"})"));
    EXPECT_EQ(named, (MCPResource { "file:///a.txt", "a", "A", "d", "text/plain" }));
    EXPECT_EQ(MCPResource::fromJSON(json(R"({"uri":"test://1"})")).name, "test://1");
    // An object as uri and a null name both read as absent, which leaves nothing for the name to
    // fall back to.
    EXPECT_EQ(MCPResource::fromJSON(json(R"({"uri":{"x":1},"name":null})")), (MCPResource {}));
}

TEST(MCPPrompt, ReadsArgumentsLeniently)
{
    const MCPPrompt prompt = MCPPrompt::fromJSON(json(R"({"name":"greet","title":"Greet","arguments":[
        {"name":"who","description":"Whom","required":true},
        {"name":"tone","required":"yes"},
        {"name":"mood","required":"False"},
        {"name":"lang","required":"TRUE"},
        "stray"]})"));
    EXPECT_EQ(prompt.name, "greet");
    EXPECT_EQ(prompt.title, "Greet");
    EXPECT_EQ(prompt.description, std::nullopt);
    // "yes" is not taken as true, and the bare string "stray" still yields an argument with an
    // empty name, so positions match the JSON array.
    const std::vector<MCPPrompt::Argument> expected { { "who", "Whom", true }, { "tone", std::nullopt, false },
        { "mood", std::nullopt, false }, { "lang", std::nullopt, true }, { "", std::nullopt, false } };
    EXPECT_EQ(prompt.arguments, expected);
    EXPECT_TRUE(MCPPrompt::fromJSON(json(R"({"name":"p","arguments":{"a":1}})")).arguments.empty());
}

TEST(MCPServerInfo, CapabilityPresenceWhateverItsValue)
{
    MCPServerInfo info;
    info.protocolVersion = "2025-06-18";
    // The three values are an empty object, false and null: the key alone decides.
    info.capabilities = json(R"({"tools":{},"prompts":false,"resources":null})");
    EXPECT_TRUE(info.hasCapability("tools"));
    EXPECT_TRUE(info.hasCapability("prompts"));
    EXPECT_TRUE(info.hasCapability("resources"));
    EXPECT_FALSE(info.hasCapability("logging"));
    EXPECT_FALSE(info.isLatestRevision());
    info.protocolVersion = "2026-07-28";
    EXPECT_TRUE(info.isLatestRevision());
    // The same word as an array element is not a key, so it is no capability.
    info.capabilities = json("[\"tools\"]");
    EXPECT_FALSE(info.hasCapability("tools"));
}

} // namespace
} // namespace vellumbry
