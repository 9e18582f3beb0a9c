/*
 * Checks how example values are found in an OpenAPI document or made up from its schemas. Lookup
 * comes first: valueAtPointer walks a path from the root and resolveRef follows local references
 * with it, both handing back pointers into existing trees. On top of that, exampleTree builds a
 * value for a schema, exampleValue gives the text for a parameter and mediaExample finds the
 * example a media type carries. An ExampleBudget passed through several exampleTree calls limits
 * the values they produce together. Results are mostly compared as compact JSON text.
 */
#include "importers/OpenAPIExamples.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace vellumbry {
namespace {

using namespace OpenAPI;

Tree json(std::string_view text)
{
    return Tree::parseJSON(text);
}

// Comparing text makes the order of object keys part of what a case expects.
std::string compact(const Tree& tree)
{
    return tree.jsonString(false);
}

TEST(OpenAPIReferences, PointersDecodeTheirSegments)
{
    // The keys clash with pointer syntax on purpose of the lookup: a slash, a tilde, a space, a
    // percent sign that starts no valid escape, and an empty name.
    const Tree root = json(R"({"a/b": 1, "a~1": 2, "sp ace": 3, "list": [10, 11], "": 4,
        "nested": {"deep": {"x": "y"}}, "%zz": 5})");
    struct Case {
        std::string_view pointer;
        std::optional<std::string_view> found; // compact JSON; nothing for absent
    };
    // Decoding order matters. “a~01” must turn ~0 into ~ last, giving the key “a~1” and the value
    // 2; the other order would go on to make “a/” and find nothing. A malformed escape like “%zz”
    // stays as written. Empty segments are skipped, so “list/” is the list itself and the empty
    // key isn’t reached that way. An index may have a plus sign, but a negative, too large or
    // overflowing one finds nothing, and so does a step into a string.
    const Case cases[] = {
        { "a~1b", "1" },
        { "a~01", "2" },
        { "sp%20ace", "3" },
        { "%zz", "5" },
        { "list/0", "10" },
        { "list/+1", "11" },
        { "list/-1", std::nullopt },
        { "list/2", std::nullopt },
        { "list/one", std::nullopt },
        { "list/", R"([10,11])" },
        { "nested//deep/x", R"("y")" },
        { "nested/deep/x/more", std::nullopt },
        { "missing", std::nullopt },
        { "list/99999999999999999999999", std::nullopt },
    };
    for (const Case& test : cases) {
        const Tree* found = valueAtPointer(test.pointer, root);
        if (!test.found) {
            EXPECT_EQ(found, nullptr) << test.pointer;
            // An absent value has nothing to print, so the case ends before the pointer is
            // dereferenced.
            continue;
        }
        ASSERT_NE(found, nullptr) << test.pointer;
        EXPECT_EQ(compact(*found), *test.found) << test.pointer;
    }
    // Compares addresses: the empty pointer yields the root itself, not a copy.
    EXPECT_EQ(valueAtPointer("", root), &root);
}

TEST(OpenAPIReferences, OnlyLocalReferencesAreFollowedAndLoopsEnd)
{
    const Tree root = json(R"({
        "components": {"schemas": {
            "Pet": {"type": "object", "example": {"name": "Rex"}},
            "Alias": {"$ref": "#/components/schemas/Pet", "description": "dropped"},
            "A": {"$ref": "#/components/schemas/B"},
            "B": {"$ref": "#/components/schemas/A"},
            "Self": {"$ref": "#/components/schemas/Self"},
            "Text": "just text"
        }}
    })");
    const Tree* pet = valueAtPointer("components/schemas/Pet", root);
    struct Case {
        std::string_view value;
        const Tree* expected; // nullptr: the value itself; see below for absent
        bool absent = false;
    };
    // Two hops, from this value to Alias and on to Pet. The keys beside each $ref are ignored, and
    // the result is the very node in root, so a pointer comparison is enough.
    const Tree alias = json(R"({"$ref": "#/components/schemas/Alias", "example": "dropped"})");
    EXPECT_EQ(resolveRef(&alias, root), pet);

    // Other files, web addresses, references that aren’t strings and values with no reference come
    // back as the same pointer that went in. Callers therefore can’t take a non-null result to
    // mean that a reference was followed.
    for (const std::string_view unchanged : { R"({"$ref": "other.yaml#/Pet"})", R"({"$ref": "https://x.test/s.json"})",
             R"({"$ref": ["#/components"]})", R"({"$ref": null})", R"({"type": "string"})", R"("text")" }) {
        const Tree value = json(unchanged);
        EXPECT_EQ(resolveRef(&value, root), &value) << unchanged;
    }
    // A local reference with no target gives null, unlike a reference to another document, which
    // is returned unchanged.
    const Tree nowhere = json(R"({"$ref": "#/components/schemas/Nothing"})");
    EXPECT_EQ(resolveRef(&nowhere, root), nullptr);
    EXPECT_EQ(resolveRef(nullptr, root), nullptr);
    // The target needn’t be an object; a string is returned as found.
    const Tree toText = json(R"({"$ref": "#/components/schemas/Text"})");
    EXPECT_EQ(compact(*resolveRef(&toText, root)), R"("just text")");

    // A loop stops after 32 hops on an object that still refers on.
    for (const std::string_view loop : { "#/components/schemas/A", "#/components/schemas/Self" }) {
        const Tree value = Tree::object({ { "$ref", Tree::string(std::string(loop)) } });
        const Tree* end = resolveRef(&value, root);
        ASSERT_NE(end, nullptr);
        EXPECT_NE((*end)["$ref"], nullptr);
        // A schema that is still a reference after the last hop makes a null example, so
        // exampleTree ends as well.
        EXPECT_TRUE(exampleTree(&value, root).isNull());
    }
}

// Order of choice for a value: “example”, then the first of “examples”, then “default”, with the
// enum after the default. Presence is what counts for “example”, so an explicit null beats a
// default of 3. An empty “examples” list, or one that is an object, is passed over, and an empty
// enum lets “const” decide. Failing all these, the type gives a fixed value: a number with a
// minimum of 3 still becomes 0.
TEST(OpenAPIExamples, ValuesMadeFromSchemas)
{
    const Tree root = json(R"({"components": {"schemas": {
        "Node": {"type": "object", "properties": {"children": {"type": "array", "items": {"$ref": "#/components/schemas/Node"}}}},
        "WithExample": {"type": "integer", "example": 42}
    }}})");
    // When the type is missing, null or just a list holding “null”, the shape is inferred:
    // “properties” makes an object and “items” an array. In a list of types, “null” gives way to
    // the other one. Format names are matched by exact case, so “Date-Time” is an ordinary string.
    struct Case {
        std::string_view schema;
        std::string_view example;
    };
    // Properties marked readOnly are left out, even when the mark is the text “TRUE”, while
    // writeOnly ones stay; a property whose reference leads nowhere becomes null. Members of allOf
    // are merged with the first value for a key kept, so “a” is 0 and not “string”, and the string
    // member adds nothing. A oneOf hides anyOf by being there at all: if it is empty or not a
    // list, anyOf still isn’t tried and only the type is left.
    const Case cases[] = {
        { R"({"$ref": "#/components/schemas/WithExample", "example": 1})", "42" },
        { R"({"type": "integer", "example": 5})", "5" },
        { R"({"type": "integer", "example": null, "default": 3})", "null" },
        { R"({"type": "string", "examples": ["first", "second"], "default": "d"})", R"("first")" },
        { R"({"type": "integer", "example": 2, "examples": [3]})", "2" },
        { R"({"type": "integer", "examples": [], "default": 4})", "4" },
        { R"({"type": "integer", "examples": {"a": {"value": 5}}})", "0" },
        { R"({"type": "object", "properties": {"name": {"type": "string", "examples": ["Rex"]}}})",
            R"({"name":"Rex"})" },
        { R"({"type": "number", "minimum": 3, "maximum": 9})", "0" },
        { R"({"type": "string", "default": "d", "enum": ["e"]})", R"("d")" },
        { R"({"type": "string", "enum": [], "const": "c"})", R"("c")" },
        { R"({"type": "string", "enum": "x"})", R"("string")" },
        { R"({"type": "string", "enum": ["first", "second"]})", R"("first")" },
        { R"({"type": "boolean"})", "true" },
        { R"({"type": ["null", "string"]})", R"("string")" },
        { R"({"type": ["null"]})", "null" },
        { R"({"type": ["null"], "properties": {}})", "{}" },
        { R"({"type": null, "items": {"type": "string"}})", R"(["string"])" },
        { R"({"type": "array"})", "[null]" },
        { R"({"items": {"type": "string"}})", R"(["string"])" },
        { R"({"type": "object"})", "{}" },
        { R"({"type": "null"})", "null" },
        { R"({"type": "file"})", "null" },
        { R"({})", "null" },
        { R"("not a schema")", "null" },
        { R"({"type": "string", "format": "date-time"})", R"("2026-01-01T00:00:00Z")" },
        { R"({"type": "string", "format": "date"})", R"("2026-01-01")" },
        { R"({"type": "string", "format": "email"})", R"("user@example.com")" },
        { R"({"type": "string", "format": "uuid"})", R"("3fa85f64-5717-4562-b3fc-2c963f66afa6")" },
        { R"({"type": "string", "format": "uri"})", R"("https://example.com")" },
        { R"({"type": "string", "format": "url"})", R"("https://example.com")" },
        { R"({"type": "string", "format": "binary"})", R"("")" },
        { R"({"type": "string", "format": "byte"})", R"("")" },
        { R"({"type": "string", "format": "Date-Time"})", R"("string")" },
        { R"({"type": "object", "properties": {"id": {"type": "integer", "readOnly": true},
              "secret": {"type": "string", "writeOnly": true}, "flag": {"type": "string", "readOnly": "TRUE"},
              "gone": {"$ref": "#/nowhere"}}})",
            R"({"secret":"string","gone":null})" },
        { R"({"allOf": [{"type": "object", "properties": {"a": {"type": "integer"}, "b": {"type": "string"}}},
              {"type": "object", "properties": {"a": {"type": "string"}, "c": {"type": "boolean"}}}, {"type": "string"}]})",
            R"({"a":0,"b":"string","c":true})" },
        { R"({"allOf": [], "type": "string"})", "{}" },
        { R"({"allOf": {}, "type": "string"})", R"("string")" },
        { R"({"oneOf": [{"type": "integer"}, {"type": "string"}], "anyOf": [{"type": "boolean"}]})", "0" },
        { R"({"oneOf": {"type": "integer"}, "anyOf": [{"type": "boolean"}], "type": "string"})", R"("string")" },
        { R"({"oneOf": [], "anyOf": [{"type": "boolean"}]})", "null" },
        { R"({"anyOf": [{"type": "boolean"}], "type": "string"})", "true" },
    };
    for (const Case& test : cases) {
        const Tree schema = json(test.schema);
        EXPECT_EQ(compact(exampleTree(&schema, root)), test.example) << test.schema;
    }
    EXPECT_TRUE(exampleTree(nullptr, root).isNull());

    // A tree of nodes: seven levels of values, null below.
    const Tree node = json(R"({"$ref": "#/components/schemas/Node"})");
    // Built from the inside out. With the outermost object at depth 0, four rounds put objects at
    // depths 0, 2, 4 and 6, arrays at 1, 3, 5 and 7, and the null at 8. A change to the depth
    // limit needs a matching change here.
    std::string expected = "null";
    for (int level = 0; level < 4; ++level)
        expected = R"({"children":[)" + expected + "]}";
    EXPECT_EQ(compact(exampleTree(&node, root)), expected);
}

// A schema whose every level holds many properties asks for far more values than any body
// needs; the budget ends it quickly and says so.
TEST(OpenAPIExamples, WideSchemasEndWithinTheBudget)
{
    // Starts with the value of L0 alone; its key is added when the root is put together below.
    // Each later level refers 30 times to the one beneath it, so L8 fully unfolded would hold 30
    // to the 8th, about 656 billion, strings.
    std::string levels = R"({"type":"string"})";
    for (int level = 0; level < 8; ++level) {
        std::string properties;
        for (int index = 0; index < 30; ++index)
            properties += (index ? "," : "") + std::string("\"p") + std::to_string(index) + "\":{\"$ref\":\"#/L"
                + std::to_string(level) + "\"}";
        levels += ",\"L" + std::to_string(level + 1) + "\":{\"type\":\"object\",\"properties\":{" + properties + "}}";
    }
    const Tree root = json(R"({"L0":)" + levels + "}");
    const Tree schema = json(R"({"$ref": "#/L8"})");

    // The second bound is the smaller and stops this example first.
    ExampleBudget budget(1'000'000, 20'000);
    const Tree example = exampleTree(&schema, root, 0, budget);
    EXPECT_TRUE(budget.wasCutShort());
    // A cut example is still an object, not a null in place of the whole. The size check allows an
    // average of 16 bytes for each of 20,000 values, 320,000 bytes in all.
    ASSERT_NE(example.pairs(), nullptr);
    EXPECT_LE(example.jsonString().size(), 20'000u * 16);

    // The default budget must leave an ordinary small schema whole and not report a cut.
    ExampleBudget roomy;
    const Tree small = json(R"({"type":"object","properties":{"a":{"type":"integer"}}})");
    EXPECT_EQ(compact(exampleTree(&small, root, 0, roomy)), R"({"a":0})");
    EXPECT_FALSE(roomy.wasCutShort());
}

// The same large example reached through many references is copied only while the import's
// allowance lasts.
TEST(OpenAPIExamples, CopiesOfLargeExamplesCountAgainstTheImport)
{
    std::string big = "[";
    for (int index = 0; index < 1000; ++index)
        big += (index ? "," : "") + std::to_string(index);
    big += "]";
    const Tree root = json(R"({"Big": {"example": )" + big + "}}");
    const Tree reference = json(R"({"$ref": "#/Big"})");
    // Declared outside the loop, so what one round uses is gone for the next.
    ExampleBudget budget(5'000, 100'000);
    std::size_t full = 0;
    for (int round = 0; round < 10; ++round) {
        const Tree example = exampleTree(&reference, root, 0, budget);
        // Adds one for a complete copy. The length alone wouldn’t do, since a list of 1000 entries
        // could still end in nulls, so the last entry is checked too.
        full += example.arrayValue() && example.arrayValue()->size() == 1000 && !example.arrayValue()->back().isNull();
    }
    // A copy takes 1,001 values, the list and its 1000 numbers. Four use 4,004 of the 5,000, and
    // the 996 left are too few for a fifth. The bound of 100,000 plays no part, as ten copies come
    // to 10,010.
    EXPECT_EQ(full, 4u);
    EXPECT_TRUE(budget.wasCutShort());
}

TEST(OpenAPIExamples, ParameterExampleTexts)
{
    const Tree root = json(R"({"components": {"examples": {"Limit": {"value": 25}},
        "schemas": {"Status": {"type": "string", "enum": ["sold", "pending"]}}}})");
    struct Case {
        std::string_view parameter;
        std::string_view schema;
        std::string_view text;
    };
    // The result is plain text, so strings have no quotes. The parameter’s own values come before
    // the schema’s, and lists, objects and nulls are passed over: an example of [1] and a null
    // x-example leave “fallback” from the schema. Only the first entry of “examples” or an enum is
    // looked at, so [["a"], "b"] moves on to the default. Unlike exampleTree, nothing is made up
    // from a type: a bare integer gives empty text, not 0. An array’s own default beats the one in
    // its items.
    const Case cases[] = {
        { R"({"example": [1], "x-example": null})", R"({"default": "fallback"})", "fallback" },
        { R"({"x-example": 3})", "{}", "3" },
        { R"({"examples": {"first": {"$ref": "#/components/examples/Limit"}, "second": {"value": 9}}})", "{}", "25" },
        { R"({"examples": {"first": {"summary": "no value"}}})", R"({"example": true})", "true" },
        { R"({"example": "p", "x-example": "x"})", R"({"example": "s"})", "p" },
        { "{}", R"({"enum": ["a", "b"]})", "a" },
        { "{}", R"({"enum": [{"a": 1}], "type": "string"})", "" },
        { "{}", R"({"type": "integer"})", "" },
        { "{}", R"({"type": "string", "examples": [["a"], "b"], "default": "d"})", "d" },
        { "{}", R"({"type": "string", "examples": ["e"], "default": "d"})", "e" },
        // An array parameter's values sit in its items (OpenAPI 3's schema.items, Swagger 2's items).
        { "{}", R"({"type": "array", "items": {"type": "string", "enum": ["available", "sold"]}})", "available" },
        { "{}", R"({"type": "array", "items": {"default": "d", "enum": ["e"]}})", "d" },
        { "{}", R"({"type": "array", "items": {"example": "x", "examples": ["y"], "default": "d"}})", "x" },
        { "{}", R"({"type": "array", "items": {"examples": ["y"], "default": "d"}})", "y" },
        { "{}", R"({"type": "array", "items": {"$ref": "#/components/schemas/Status"}})", "sold" },
        { "{}", R"({"type": "array", "default": "given", "items": {"default": "d"}})", "given" },
        { R"({"example": "own"})", R"({"type": "array", "items": {"default": "d"}})", "own" },
        { R"({"in": "query", "type": "array", "items": {"type": "integer", "default": 7}})",
            R"({"in": "query", "type": "array", "items": {"type": "integer", "default": 7}})", "7" },
    };
    for (const Case& test : cases) {
        EXPECT_EQ(exampleValue(json(test.parameter), json(test.schema), root), test.text) << test.parameter;
    }
}

TEST(OpenAPIExamples, MediaTypeExamples)
{
    const Tree root = json(R"({"components": {"examples": {"Cat": {"value": {"name": "Tom"}}}}})");
    struct Case {
        std::string_view media;
        std::optional<std::string_view> example;
    };
    // An “example” object is unwrapped to its “value” when its other keys are ones an Example
    // Object has, such as “summary”. The key “other” isn’t, so that object is the example itself.
    // An explicit null example counts as present and wins over “examples”; it prints as “null”,
    // whereas a null pointer means there is none.
    const Case cases[] = {
        { R"({"example": {"value": {"a": 1}, "summary": "s"}})", R"({"a":1})" },
        { R"({"example": {"value": 1, "other": 2}})", R"({"value":1,"other":2})" },
        { R"({"example": null, "examples": {"x": {"value": 1}}})", "null" },
        { R"({"example": "text"})", R"("text")" },
        { R"({"examples": {"cat": {"$ref": "#/components/examples/Cat"}}})", R"({"name":"Tom"})" },
        { R"({"examples": {"cat": {"$ref": "#/nowhere"}}})", std::nullopt },
        { R"({"examples": {"cat": {"summary": "no value"}}})", std::nullopt },
        { R"({"examples": []})", std::nullopt },
        { R"({"schema": {}})", std::nullopt },
        { R"("text")", std::nullopt },
    };
    for (const Case& test : cases) {
        // Has to be a named variable: the example returned may point into it and is read after the
        // call.
        const Tree media = json(test.media);
        const Tree* example = mediaExample(media, root);
        if (!test.example) {
            EXPECT_EQ(example, nullptr) << test.media;
            continue;
        }
        ASSERT_NE(example, nullptr) << test.media;
        EXPECT_EQ(compact(*example), *test.example) << test.media;
    }
}

} // namespace
} // namespace vellumbry
