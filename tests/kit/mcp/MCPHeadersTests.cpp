/*
 * Pins down how tool arguments become HTTP header values and which schema annotations may ask for
 * that. The lower layer is tested first: plain text passes through as it is, and other text is
 * wrapped as "=?base64?...?=". Next come the rules for placing and naming x-mcp-header, where no
 * result means the schema is acceptable. The last tests join both parts, as paramHeaders walks a
 * schema and its arguments together and returns encoded values under names starting with
 * "Mcp-Param-".
 */
#include "mcp/MCPHeaders.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Headers = std::vector<Header>;

Tree json(const char* text)
{
    return Tree::parseJSON(text);
}

TEST(MCPHeaders, EncodedValue)
{
    // Space or tab forces encoding only at an end of the value, so "a\tb" passes and "\tb"
    // doesn't. Text that already has both the "=?base64?" prefix and the "?=" suffix is encoded
    // once more, or a reader would decode it to something the caller never sent; the prefix alone
    // stays plain. The embedded NUL needs the explicit length 3, because a string built from the
    // bare literal would stop after "a".
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        { "eu-west-1", "eu-west-1" },
        { "Z\u00FCrich", "=?base64?WsO8cmljaA==?=" },
        { " padded", "=?base64?IHBhZGRlZA==?=" },
        { "padded ", "=?base64?cGFkZGVkIA==?=" },
        { "a\tb", "a\tb" },
        { "\tb", "=?base64?CWI=?=" },
        { "=?base64?YQ==?=", "=?base64?PT9iYXNlNjQ/WVE9PT89?=" },
        { "=?base64?", "=?base64?" },
        { "", "" },
        { "a\r\nX-Injected: 1", "=?base64?YQ0KWC1JbmplY3RlZDogMQ==?=" },
        { std::string("a\0b", 3), "=?base64?YQBi?=" },
        { "del\x7f", "=?base64?ZGVsfw==?=" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPHeaders::encodedValue(c.value), c.expected) << c.value;
}

TEST(MCPHeaders, EncodedValuesNeverCarryControlCharacters)
{
    // The counter is an int because an unsigned char would wrap at 255 and the loop would never
    // end. The letters on both sides keep the tested byte away from the ends, where the stricter
    // space and tab rule applies.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string value = "x" + std::string(1, static_cast<char>(byte)) + "y";
        const std::string encoded = MCPHeaders::encodedValue(value);
        EXPECT_TRUE(MCPHeaders::isPlainValue(encoded)) << byte;
        // Checks separately that the result is ASCII. Without the cast, a byte such as 0xC3 is
        // negative where char is signed and would never compare as 0x80 or more.
        for (const char c : encoded)
            EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80) << byte;
    }
}

TEST(MCPHeaders, PlainValue)
{
    // An inner tab is the one control character accepted here. Line breaks are refused since they
    // would end the header line and let the rest be read as a new header.
    EXPECT_TRUE(MCPHeaders::isPlainValue("2025-06-18"));
    EXPECT_TRUE(MCPHeaders::isPlainValue("a\tb"));
    EXPECT_FALSE(MCPHeaders::isPlainValue("2025-06-18\r\nX: y"));
    EXPECT_FALSE(MCPHeaders::isPlainValue("a\nb"));
    EXPECT_FALSE(MCPHeaders::isPlainValue(std::string("a\0b", 3)));
    EXPECT_FALSE(MCPHeaders::isPlainValue("\x7f"));
}

TEST(MCPHeaders, AnnotationProblems)
{
    // An annotation counts only when each step from the root goes through "properties", so the
    // root itself, array items and anyOf branches are refused. Names are compared without regard
    // to case and across nesting levels, and the message quotes the second spelling: "Region" then
    // "REGION" reports "REGION". A type given as a list counts as untyped, and a name that is no
    // string, such as 7, is reported as empty. In the "Bad\r\nName" row the JSON parser turns the
    // escapes into real line breaks.
    const struct {
        const char* schema;
        std::optional<std::string> problem;
    } cases[] = {
        { R"({"type":"object","properties":{"region":{"type":"string","x-mcp-header":"Region"}}})", std::nullopt },
        { R"({"properties":{"f":{"type":"object","properties":{"kind":{"type":"integer","x-mcp-header":"Kind"}}}}})",
            std::nullopt },
        { R"({"x-mcp-header":"Root","properties":{}})",
            "x-mcp-header is only allowed on properties reached through \"properties\"" },
        { R"({"properties":{"list":{"type":"array","items":{"type":"string","x-mcp-header":"Item"}}}})",
            "x-mcp-header is only allowed on properties reached through \"properties\"" },
        { R"({"anyOf":[{"properties":{"a":{"type":"string","x-mcp-header":"A"}}}]})",
            "x-mcp-header is only allowed on properties reached through \"properties\"" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"Region"},"b":{"type":"string","x-mcp-header":"region"}}})",
            "x-mcp-header \"region\" is used twice" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"Region"},
            "f":{"properties":{"b":{"type":"string","x-mcp-header":"REGION"}}}}})",
            "x-mcp-header \"REGION\" is used twice" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"my region"}}})",
            "x-mcp-header \"my region\" isn't a valid header name" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"Régión"}}})",
            "x-mcp-header \"Régión\" isn't a valid header name" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"Bad\r\nName"}}})",
            "x-mcp-header \"Bad\r\nName\" isn't a valid header name" },
        { R"({"properties":{"a":{"type":"number","x-mcp-header":"N"}}})",
            "x-mcp-header \"N\" is on a number property (only string, integer or boolean)" },
        { R"({"properties":{"a":{"x-mcp-header":"N"}}})",
            "x-mcp-header \"N\" is on a untyped property (only string, integer or boolean)" },
        { R"({"properties":{"a":{"type":["string"],"x-mcp-header":"N"}}})",
            "x-mcp-header \"N\" is on a untyped property (only string, integer or boolean)" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":7}}})", "an x-mcp-header value is empty" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":""}}})", "an x-mcp-header value is empty" },
        { R"({"properties":{"a":{"type":"string","x-mcp-header":"A!#$%&'*+-.^_`|~9"}}})", std::nullopt },
        { R"("not a schema")", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPHeaders::annotationProblem(json(c.schema)), c.problem) << c.schema;
}

// The header text follows the value actually passed, not the declared type: "v" is declared a
// string, yet 42 and false still give headers. Missing arguments, by null pointer or absent key,
// give no header rather than an empty one.
TEST(MCPHeaders, ParamHeadersFromArgumentValues)
{
    const Tree schema = json(R"({"type":"object","properties":{"region":{"type":"string","x-mcp-header":"Region"}}})");
    const Tree eu = json(R"({"region":"eu"})");
    EXPECT_EQ(MCPHeaders::paramHeaders(schema, &eu), (Headers { { "Mcp-Param-Region", "eu" } }));
    const Tree none = json(R"({"other":"eu"})");
    EXPECT_TRUE(MCPHeaders::paramHeaders(schema, &none).empty());
    EXPECT_TRUE(MCPHeaders::paramHeaders(schema, nullptr).empty());

    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. 1e30, far beyond a 64-bit
    // integer, gives no header, and neither do objects, arrays and null. Strings go through the
    // same encoding as encodedValue, so a line break in an argument can't reach the header raw.
    const struct {
        const char* value;
        std::optional<std::string> header;
    } cases[] = {
        { "42", "42" },
        { "false", "false" },
        { "2.5", "3" },
        { "-2.5", "-3" },
        { "1e3", "1000" },
        { "1e30", std::nullopt },
        { "{}", std::nullopt },
        { "[1]", std::nullopt },
        { "null", std::nullopt },
        { "\"Z\u00FCrich\"", "=?base64?WsO8cmljaA==?=" },
        { "\"a\\r\\nb\"", "=?base64?YQ0KYg==?=" },
    };
    const Tree any = json(R"({"properties":{"v":{"type":"string","x-mcp-header":"V"}}})");
    for (const auto& c : cases) {
        // Each value is spliced in as raw JSON, which is why the string rows carry their own
        // quotes.
        const Tree arguments = json((std::string(R"({"v":)") + c.value + "}").c_str());
        const Headers headers = MCPHeaders::paramHeaders(any, &arguments);
        const Headers expected = c.header ? Headers { { "Mcp-Param-V", *c.header } } : Headers {};
        EXPECT_EQ(headers, expected) << c.value;
    }
}

TEST(MCPHeaders, NestedPropertiesDepthFirstFromNestedArguments)
{
    // "filter" is both annotated and a parent. Given an object, it has no text of its own, but the
    // walk goes on into it and finds "kind"; given the string "f", it yields its own header and
    // there is nothing to descend into. The "flat" entry is no schema object and must be skipped
    // without stopping the walk.
    const Tree schema = json(R"({"properties":{
        "filter":{"type":"string","x-mcp-header":"Filter","properties":{"kind":{"type":"string","x-mcp-header":"Kind"}}},
        "after":{"type":"boolean","x-mcp-header":"After"},
        "flat":"not a schema"}})");
    // The outer "kind":"top" is a decoy: the nested property must take its value from inside
    // "filter". Kind comes before After because a property's children are visited before its next
    // sibling.
    const Tree nested = json(R"({"filter":{"kind":"a"},"after":true,"kind":"top"})");
    EXPECT_EQ(MCPHeaders::paramHeaders(schema, &nested),
        (Headers { { "Mcp-Param-Kind", "a" }, { "Mcp-Param-After", "true" } }));
    const Tree text = json(R"({"filter":"f"})");
    EXPECT_EQ(MCPHeaders::paramHeaders(schema, &text), (Headers { { "Mcp-Param-Filter", "f" } }));
}

} // namespace
} // namespace vellumbry
