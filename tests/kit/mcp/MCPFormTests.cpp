/*
 * Checks the conversions between a tool's JSON schema, its arguments as JSON text and the fields
 * of a form. The schema yields the fields; value reads one field's text out of the arguments, and
 * setting writes typed text back and returns new arguments. Input that cannot be applied gives no
 * result, so the caller can keep the text it had. requiredSkeleton supplies starting arguments
 * from the schema alone.
 */
#include "mcp/MCPForm.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Kind = MCPField::Kind;

Tree json(const char* text)
{
    return Tree::parseJSON(text);
}

// Builds an optional field without description or choices, since reading and writing a value are
// exercised here through the name and the kind alone.
MCPField field(const char* name, Kind kind)
{
    return MCPField(name, kind, std::nullopt, false, {});
}

// Required fields come first, in the order of the required list, and the rest follow in property
// order. Entries of that list that are not strings are skipped.
TEST(MCPForm, FieldsRequiredFirstInPropertyOrder)
{
    // The type pair of null and integer reads as integer. Arrays, a lone null type, a missing type
    // and a property that is no object fall back to the json kind. Choices are kept for strings
    // only, and the 3 in the units list is dropped.
    const Tree schema = json(R"({"type":"object","required":["city",7,{"x":1},"days"],"properties":{
        "units":{"type":"string","enum":["metric","imperial",3],"description":"Units"},
        "city":{"type":"string"},
        "days":{"type":["null","integer"]},
        "verbose":{"type":"boolean"},
        "ratio":{"type":"number","enum":[1,2]},
        "tags":{"type":"array"},
        "nothing":{"type":["null"]},
        "free":{},
        "odd":true,
        "seven":{"type":"string"}}})");
    const std::vector<MCPField> expected {
        { "city", Kind::string, std::nullopt, true, {} },
        { "days", Kind::integer, std::nullopt, true, {} },
        { "units", Kind::string, "Units", false, { "metric", "imperial" } },
        { "verbose", Kind::boolean, std::nullopt, false, {} },
        { "ratio", Kind::number, std::nullopt, false, {} },
        { "tags", Kind::json, std::nullopt, false, {} },
        { "nothing", Kind::json, std::nullopt, false, {} },
        { "free", Kind::json, std::nullopt, false, {} },
        { "odd", Kind::json, std::nullopt, false, {} },
        { "seven", Kind::string, std::nullopt, false, {} },
    };
    EXPECT_EQ(MCPForm::fields(schema), expected);
    // A properties member of the wrong type gives no fields instead of an error.
    EXPECT_TRUE(MCPForm::fields(json(R"({"properties":[1]})")).empty());
    EXPECT_TRUE(MCPForm::fields(Tree::object({})).empty());
}

TEST(MCPForm, ParseArguments)
{
    // Blank text stands for no arguments and becomes an empty object; other text has to parse as
    // an object.
    EXPECT_EQ(MCPForm::parseArguments(""), Tree::object({}));
    EXPECT_EQ(MCPForm::parseArguments(" \n\t"), Tree::object({}));
    EXPECT_EQ(MCPForm::parseArguments(R"({"a":1})"), json(R"({"a":1})"));
    try {
        MCPForm::parseArguments("[1]");
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message(), "The arguments must be a JSON object, like {\"city\": \"Paris\"}.");
    }
    EXPECT_THROW(MCPForm::parseArguments("{"), ParseError);
}

TEST(MCPForm, ValueShownInAField)
{
    const std::string arguments = R"({"s":"text","n":2.50,"b":true,"o":{"a":[1]},"z":null,"j":"quoted"})";
    EXPECT_EQ(MCPForm::value(field("s", Kind::string), arguments), "text");
    // The number must appear as written, 2.50 and not 2.5, so that showing a field does not alter
    // it.
    EXPECT_EQ(MCPForm::value(field("n", Kind::number), arguments), "2.50");
    EXPECT_EQ(MCPForm::value(field("b", Kind::boolean), arguments), "true");
    EXPECT_EQ(MCPForm::value(field("o", Kind::json), arguments), R"({"a":[1]})");
    // A null shows as blank, the same as a missing member.
    EXPECT_EQ(MCPForm::value(field("z", Kind::json), arguments), "");
    // The json kind shows a string with its quotes, because its text has to parse as JSON when it
    // is written back.
    EXPECT_EQ(MCPForm::value(field("j", Kind::json), arguments), "\"quoted\"");
    EXPECT_EQ(MCPForm::value(field("missing", Kind::string), arguments), "");
    // Arguments that are no object, or do not parse, show as blank here instead of throwing as
    // parseArguments does.
    EXPECT_EQ(MCPForm::value(field("s", Kind::string), R"(["s"])"), "");
    EXPECT_EQ(MCPForm::value(field("s", Kind::string), "{broken"), "");
}

// Numbers are trimmed and must then follow JSON's grammar, which rules out +1, .5, 01 and 0x10.
// Integers are parsed as 64-bit values, so +007 becomes 7; 9223372036854775808 is one too large,
// while its negative just fits. For booleans, anything but a trimmed "true" gives false. Strings
// keep their blanks.
TEST(MCPForm, SettingOneFieldByKind)
{
    const struct {
        Kind kind;
        const char* typed;
        std::optional<std::string> member; // the member's JSON afterwards; none: not applied
    } cases[] = {
        { Kind::string, "Paris", "\"Paris\"" },
        { Kind::string, "  ", "\"  \"" },
        { Kind::number, "  2.50 ", "2.50" },
        { Kind::number, "-1e3", "-1e3" },
        { Kind::number, "abc", std::nullopt },
        { Kind::number, "inf", std::nullopt },
        { Kind::number, "nan", std::nullopt },
        { Kind::number, "0x10", std::nullopt },
        { Kind::number, "+1", std::nullopt },
        { Kind::number, ".5", std::nullopt },
        { Kind::number, "01", std::nullopt },
        { Kind::integer, "+007", "7" },
        { Kind::integer, "-12", "-12" },
        { Kind::integer, "1.5", std::nullopt },
        { Kind::integer, "9223372036854775808", std::nullopt },
        { Kind::integer, "-9223372036854775808", "-9223372036854775808" },
        { Kind::integer, "+-5", std::nullopt },
        { Kind::integer, "-", std::nullopt },
        { Kind::integer, "1_000", std::nullopt },
        { Kind::boolean, "true", "true" },
        { Kind::boolean, " true ", "true" },
        { Kind::boolean, "True", "false" },
        { Kind::boolean, "yes", "false" },
        { Kind::json, " [1, 2] ", "[1,2]" },
        { Kind::json, "\"x\"", "\"x\"" },
        { Kind::json, "{", std::nullopt },
    };
    for (const auto& c : cases) {
        // Starting from blank arguments means the result holds just the member under test.
        const std::optional<std::string> result = MCPForm::setting(field("v", c.kind), c.typed, "");
        if (!c.member) {
            EXPECT_EQ(result, std::nullopt) << c.typed;
            continue;
        }
        ASSERT_TRUE(result) << c.typed;
        // Parsing the result again makes the comparison independent of how the text is laid out.
        const Tree object = Tree::parseJSON(*result);
        // Stops the test when the member is missing, since the next line dereferences the pointer.
        ASSERT_NE(object["v"], nullptr) << c.typed;
        EXPECT_EQ(object["v"]->jsonString(), *c.member) << c.typed;
    }
}

// An existing member is replaced in place and a new one is appended, so an edit does not reshuffle
// the user's JSON.
TEST(MCPForm, SettingKeepsMemberOrderAndRemovesBlanks)
{
    const std::string arguments = R"({"a":1,"b":"x","c":true})";
    EXPECT_EQ(MCPForm::setting(field("b", Kind::string), "y", arguments),
        json(R"({"a":1,"b":"y","c":true})").jsonString(true));
    EXPECT_EQ(MCPForm::setting(field("d", Kind::integer), "4", arguments),
        json(R"({"a":1,"b":"x","c":true,"d":4})").jsonString(true));
    // A blank number removes the member. A string field is cleared by empty text only; blanks are
    // a value there, as the table above shows.
    EXPECT_EQ(
        MCPForm::setting(field("a", Kind::number), "   ", arguments), json(R"({"b":"x","c":true})").jsonString(true));
    EXPECT_EQ(MCPForm::setting(field("b", Kind::string), "", arguments), json(R"({"a":1,"c":true})").jsonString(true));
    // Arguments that are no object are refused, so the user's text is not overwritten. Blank text
    // counts as an empty object.
    EXPECT_EQ(MCPForm::setting(field("a", Kind::string), "x", "[1]"), std::nullopt);
    EXPECT_EQ(MCPForm::setting(field("a", Kind::string), "x", "  "), json(R"({"a":"x"})").jsonString(true));
}

// Each required member gets a neutral value of its type, or the first choice where there is a
// list, here metric. A type given as an array and null pair gets an empty object, unlike a plain
// array type. Optional members are left out.
TEST(MCPForm, RequiredSkeleton)
{
    const Tree schema = json(R"({"required":["s","e","n","i","b","list","obj","union"],"properties":{
        "s":{"type":"string"},"e":{"type":"string","enum":["metric","imperial"]},"n":{"type":"number"},
        "i":{"type":"integer"},"b":{"type":"boolean"},"list":{"type":"array"},"obj":{},
        "union":{"type":["array","null"]},"optional":{"type":"string"}}})");
    EXPECT_EQ(MCPForm::requiredSkeleton(schema),
        json(R"({"s":"","e":"metric","n":0,"i":0,"b":false,"list":[],"obj":{},"union":{}})").jsonString(true));
    EXPECT_EQ(MCPForm::requiredSkeleton(json(R"({"properties":{"a":{"type":"string"}}})")), "{}");
}

// Pins both the spelling and the order of the kinds.
TEST(MCPForm, KindRawValues)
{
    std::vector<std::string_view> texts;
    for (const Kind kind : allCases<Kind>())
        texts.push_back(rawValue(kind));
    EXPECT_EQ(texts, (std::vector<std::string_view> { "string", "number", "integer", "boolean", "json" }));
}

} // namespace
} // namespace vellumbry
