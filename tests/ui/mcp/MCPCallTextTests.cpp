/*
 * Checks the functions that decide what the MCP call editor offers and says, without a session or
 * a widget. They cover the tool choices, hints, notes, errors and field texts, whether a call can
 * run, and what choosing a tool does to a request. Most tests share two tools parsed from JSON;
 * the others pass a status, a kind or a field directly.
 */
#include "mcp/MCPCallText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using Status = MCPSession::Status;

MCPTool tool(const std::string& json)
{
    return MCPTool::fromJSON(Tree::parseJSON(json));
}

// "echo" has one required and one optional argument, so starting with the required ones differs
// from starting with both. "add" has a title but no schema, and its "TRUE" is a string that must
// still count as a true hint.
const std::vector<MCPTool> tools {
    tool(R"({"name": "echo", "inputSchema": {"type": "object", "properties": {"text": {"type": "string"},
            "times": {"type": "integer"}}, "required": ["text"]}})"),
    tool(R"({"name": "add", "title": "Add Numbers", "annotations": {"readOnlyHint": true, "idempotentHint": "TRUE"}})"),
};

} // namespace

TEST(MCPCallText, ThePickerKeepsAStoredNameTheServerDoesNotList)
{
    // A choice pairs the text shown with the name stored: the title where there is one, otherwise
    // the name itself.
    EXPECT_EQ(MCPCallText::toolChoices(tools, "echo"),
        (std::vector<MCPToolChoice> { { "echo", "echo" }, { "Add Numbers", "add" } }));
    EXPECT_EQ(MCPCallText::toolChoices(tools, "gone").front(), (MCPToolChoice { "gone", "gone" }));
    // With no name stored, the first choice is a prompt whose stored name is empty.
    EXPECT_EQ(MCPCallText::toolChoices(tools, "").front(), (MCPToolChoice { "Choose a tool", "" }));
    // Names are matched by case, so "Echo" isn't the listed "echo" and joins the two listed tools
    // as a third choice.
    EXPECT_EQ(MCPCallText::toolChoices(tools, "Echo").size(), 3U);

    // The result points into the given list, not at a copy, so it is valid only as long as that
    // list is left alone.
    EXPECT_EQ(MCPCallText::selectedTool(tools, "add"), &tools[1]);
    EXPECT_EQ(MCPCallText::selectedTool(tools, "ad"), nullptr);
    EXPECT_EQ(MCPCallText::selectedTool({}, "add"), nullptr);
    const std::vector<MCPField> fields = MCPCallText::fields(&tools[0]);
    ASSERT_EQ(fields.size(), 2U);
    EXPECT_EQ(fields[0].name, "text");
    EXPECT_TRUE(MCPCallText::fields(nullptr).empty());
}

TEST(MCPCallText, CallNeedsAConnectedIdleSessionAndAToolName)
{
    // This is the combination that allows a call; each check after it changes a single input.
    EXPECT_TRUE(MCPCallText::canCall(Status::connected, "echo", false));
    EXPECT_FALSE(MCPCallText::canCall(Status::connected, "echo", true));
    EXPECT_FALSE(MCPCallText::canCall(Status::connected, "", false));
    for (const Status status : { Status::idle, Status::connecting, Status::closed })
        EXPECT_FALSE(MCPCallText::canCall(status, "echo", false));
}

TEST(MCPCallText, ToolInformationAndTheConnectNote)
{
    EXPECT_EQ(MCPCallText::hintLine(tools[1]), "The server says: read only, idempotent.");
    // A tool without annotations gets no line at all, not a sentence with nothing in it.
    EXPECT_FALSE(MCPCallText::hintLine(tools[0]));

    EXPECT_TRUE(MCPCallText::connectNote(nullptr, Status::idle));
    EXPECT_TRUE(MCPCallText::connectNote(nullptr, Status::closed));
    EXPECT_FALSE(MCPCallText::connectNote(nullptr, Status::connected));
    // After a disconnect the listed tools stay, and so does the chosen one: no note.
    EXPECT_FALSE(MCPCallText::connectNote(&tools[0], Status::closed));
}

TEST(MCPCallText, ArgumentsErrorsAndTheFillInButton)
{
    EXPECT_FALSE(MCPCallText::argumentsError(""));
    // Braces inside a quoted string are ordinary text, so this parses; the bare {{count}} below
    // does not.
    EXPECT_FALSE(MCPCallText::argumentsError(" {\"a\": \"{{b}}\"} "));
    EXPECT_EQ(MCPCallText::argumentsError("[1]"), "The arguments must be a JSON object, like {\"city\": \"Paris\"}.");
    EXPECT_TRUE(MCPCallText::argumentsError("{\"count\": {{count}}}"));
    EXPECT_EQ(MCPCallText::formError("Bad."), "Bad. Fix it on the JSON side to use the form.");

    // Text of only whitespace counts as blank, but "{}" is already an arguments object and gets no
    // offer.
    EXPECT_TRUE(MCPCallText::offersFillIn(&tools[0], " \n\t"));
    EXPECT_FALSE(MCPCallText::offersFillIn(&tools[0], "{}"));
    EXPECT_FALSE(MCPCallText::offersFillIn(nullptr, ""));
}

TEST(MCPCallText, PickingAListedToolStartsItsRequiredArgumentsAndATypedNameKeepsThem)
{
    APIRequest request("r", "r", RequestKind::mcp, "", "");
    request.mcp.tool = "add";
    request.mcp.arguments = "{\"a\": 1}";
    const APIRequest picked = MCPCallText::choosingTool(request, "echo", tools);
    EXPECT_EQ(picked.mcp.tool, "echo");
    // The old {"a": 1} is dropped. "text" is required and starts as an empty string, while the
    // optional "times" is left out.
    EXPECT_EQ(picked.mcp.arguments, "{\n  \"text\": \"\"\n}");

    const APIRequest typed = MCPCallText::choosingTool(request, "unlisted", tools);
    EXPECT_EQ(typed.mcp.tool, "unlisted");
    EXPECT_EQ(typed.mcp.arguments, "{\"a\": 1}");
}

TEST(MCPCallText, FieldRowTexts)
{
    using Kind = MCPField::Kind;
    EXPECT_EQ(MCPCallText::invalidMessage(Kind::integer), "Not an integer yet.");
    EXPECT_EQ(MCPCallText::invalidMessage(Kind::number), "Not a number yet.");
    EXPECT_EQ(MCPCallText::invalidMessage(Kind::string), "Not a string yet.");
    EXPECT_EQ(MCPCallText::invalidMessage(Kind::json), "Not valid JSON yet.");
    EXPECT_EQ(MCPCallText::placeholder(Kind::json), "JSON, like [\"a\"] or {\"k\": 1}");
    EXPECT_EQ(MCPCallText::placeholder(Kind::integer), "0");
    EXPECT_EQ(MCPCallText::placeholder(Kind::string), "");

    // A screen reader hears what the row shows around the field, never the placeholder.
    EXPECT_EQ(MCPCallText::fieldDescription(MCPField("limit", Kind::integer, "How many to return", true, {})),
        "integer, required. How many to return");
    // The description follows the kind after a full stop and a space. When it is absent or empty,
    // neither is added, so the kind stands alone.
    EXPECT_EQ(MCPCallText::fieldDescription(MCPField("verbose", Kind::boolean, std::nullopt, false, {})), "boolean");
    EXPECT_EQ(MCPCallText::fieldDescription(MCPField("tags", Kind::json, "", false, {})), "json");
}

} // namespace vellumbry::app
