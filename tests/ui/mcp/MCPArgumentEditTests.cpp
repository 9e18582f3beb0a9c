/*
 * Checks how one form edit is written into the JSON text of an MCP call's arguments. Each table
 * row gives a field, the text typed for it and the arguments before the edit, then the exact text
 * expected back, or nullopt when the edit can't be made. Results are compared byte for byte, so
 * spacing, number spelling and escapes outside the edited value count too. A second test types
 * values that are already there and expects the text unchanged.
 */
#include "mcp/MCPArgumentEdit.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// The field is optional and has no description, so cases differ only in name and kind.
MCPField field(std::string name, MCPField::Kind kind)
{
    return MCPField(std::move(name), kind, std::nullopt, false, {});
}

} // namespace

TEST(MCPArgumentEdit, ChangesOnlyTheEditedValueAndKeepsEveryOtherByteAsWritten)
{
    using Kind = MCPField::Kind;
    struct Case {
        std::string name;
        MCPField field;
        std::string typed;
        std::string arguments;
        // nullopt means the edit was refused. An edit with nothing to do still returns the text,
        // as when an absent member is removed.
        std::optional<std::string> result;
    };
    // Members in their own layout: odd spacing, a number literal, nested values, a unicode escape.
    const std::string layout = "{ \"city\":\"Paris\" ,\n\t\"days\" : 2.50,\"tags\":[ \"a\" , {\"b\":\"}\"} ],\n"
                               "  \"caf\\u00e9\": true }\n";
    // The typed text is read by its kind and written in plain form: " 3 " becomes 3, "+007"
    // becomes 7 and "[1, 2]" becomes [1,2]. Blank text removes the member along with one comma. In
    // the layout, the "tags" value holds a closing brace inside a string, so finding its end by
    // counting brackets alone would stop too early.
    const Case cases[] = {
        { "a string in place", field("city", Kind::string), "Lyon", layout,
            "{ \"city\":\"Lyon\" ,\n\t\"days\" : 2.50,\"tags\":[ \"a\" , {\"b\":\"}\"} ],\n  \"caf\\u00e9\": true "
            "}\n" },
        { "a number in place", field("days", Kind::number), " 3 ", layout,
            "{ \"city\":\"Paris\" ,\n\t\"days\" : 3,\"tags\":[ \"a\" , {\"b\":\"}\"} ],\n  \"caf\\u00e9\": true }\n" },
        { "a nested value in place", field("tags", Kind::json), "[1, 2]", layout,
            "{ \"city\":\"Paris\" ,\n\t\"days\" : 2.50,\"tags\":[1,2],\n  \"caf\\u00e9\": true }\n" },
        { "an escaped key found", field("caf\u00e9", Kind::boolean), "false", layout,
            "{ \"city\":\"Paris\" ,\n\t\"days\" : 2.50,\"tags\":[ \"a\" , {\"b\":\"}\"} ],\n  \"caf\\u00e9\": false "
            "}\n" },
        { "a new member after the last, led like it", field("note", Kind::string), "hi",
            "{\n  \"a\": 1,\n  \"b\": 2\n}", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"note\": \"hi\"\n}" },
        { "a new member in a compact object", field("n", Kind::integer), "+007", "{\"a\":1}", "{\"a\":1,\"n\":7}" },
        { "the first member removed", field("a", Kind::number), "", "{\"a\": 1, \"b\": 2}", "{\"b\": 2}" },
        { "a later member removed with its comma", field("b", Kind::number), " ",
            "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}", "{\n  \"a\": 1,\n  \"c\": 3\n}" },
        { "the only member removed", field("a", Kind::json), "", "{ \"a\": {} }", "{}" },
        { "an absent member removed: nothing changes", field("z", Kind::string), "", "{ \"a\" : 1 }", "{ \"a\" : 1 }" },
        { "the first of two alike", field("a", Kind::integer), "5", "{\"a\": 1, \"a\": 2}", "{\"a\": 5, \"a\": 2}" },
        { "blank arguments become the form's object", field("a", Kind::string), "x", "  ", "{\n  \"a\": \"x\"\n}" },
        { "an empty object becomes the form's object", field("a", Kind::string), "x", "{}", "{\n  \"a\": \"x\"\n}" },
        { "a text the kind can't read", field("days", Kind::integer), "12a", layout, std::nullopt },
        { "arguments that are no object", field("a", Kind::string), "x", "[1]", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = MCPArgumentEdit::setting(c.field, c.typed, c.arguments);
        EXPECT_EQ(result, c.result);
        if (result) {
            // The comparison alone would accept a mistake made in both the table and the code, so
            // a returned text must also parse.
            EXPECT_NO_THROW(Tree::parseJSON(*result));
        }
    }
}

TEST(MCPArgumentEdit, TypingTheValueThatIsThereChangesNothing)
{
    // The uneven spacing would show a rewrite of the whole object.
    const std::string arguments = "{\n    \"count\" : 12 ,  \"name\": \"a b\"}";
    EXPECT_EQ(MCPArgumentEdit::setting(field("count", MCPField::Kind::integer), "12", arguments), arguments);
    EXPECT_EQ(MCPArgumentEdit::setting(field("name", MCPField::Kind::string), "a b", arguments), arguments);
}

} // namespace vellumbry::app
