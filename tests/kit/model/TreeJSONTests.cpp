/*
 * Exercises JSON reading and writing on Tree: which texts parse, the exact message and byte offset
 * of failures, string escapes, the nesting limit, and what the writer emits. The reader is looser
 * than the JSON standard about numbers and keeps their source text, the order of pairs and
 * duplicate keys, so trees are compared by those and not by numeric value. The last test covers
 * whole trees stored as strings inside other JSON.
 */
#include "model/Tree.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumbry {
namespace {

const std::string bom = "\xEF\xBB\xBF";

// Returns the message of the ParseError, or a marker that none of the expected messages equals.
// Other exception types pass through and fail the test.
std::string parseErrorOf(std::string_view text)
{
    try {
        Tree::parseJSON(text);
    } catch (const ParseError& error) {
        return error.message();
    }
    return "(no error)";
}

// Wraps inner in depth arrays: nested(2, "1") gives [[1]].
std::string nested(int depth, std::string_view inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner)
        + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(TreeJSON, ReadsEveryKindKeepingNumberTextsOrderAndDuplicates)
{
    // 1.50 and -0 would lose their spelling on the way through a double, and a map would drop one
    // "a"; all of them must still be in the output.
    const Tree tree
        = Tree::parseJSON(" {\"a\": 1.50, \"b\" :[true,false,null, -0, \"x\"],\n\t\"a\":2 ,\"e\":{}, \"f\":[]}\r\n");
    const Tree expected = Tree::object({
        { "a", Tree::number("1.50") },
        { "b",
            Tree::array(
                { Tree::boolean(true), Tree::boolean(false), Tree::null(), Tree::number("-0"), Tree::string("x") }) },
        { "a", Tree::number("2") },
        { "e", Tree::object({}) },
        { "f", Tree::array({}) },
    });
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(tree.jsonString(), R"({"a":1.50,"b":[true,false,null,-0,"x"],"a":2,"e":{},"f":[]})");
}

TEST(TreeJSON, AcceptsEveryNumberStrtodReadsWholeAndKeepsItAsWritten)
{
    // +5, 05, .5 and 5. aren't standard JSON, and 1e999 overflows a double, yet their texts are
    // kept unchanged.
    for (const char* text : { "-5", "+5", "05", ".5", "5.", "1E+3", "1e-7", "1e999", "-.5e2" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Tree::parseJSON(text), Tree::number(text));
        EXPECT_EQ(Tree::parseJSON(text).jsonString(), text);
    }
    // A number is judged as a whole, so the offset is that of its first byte: 1.2.3 fails at 0,
    // not at the second dot.
    for (const char* text : { "-", "1.2.3", "1e", "--5", ".", "e5", "x", "]" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseErrorOf(text), "Unexpected character at byte 0.");
    }
}

TEST(TreeJSON, ReportsEachFailureWithItsSentenceAndByteOffset)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        { "", "The JSON ends too early." },
        { " \t\r\n", "The JSON ends too early." },
        { "123 x", "Unexpected text after the JSON value (byte 4)." },
        { bom + "123 x", "Unexpected text after the JSON value (byte 7)." },
        { "truex", "Unexpected text after the JSON value (byte 4)." },
        { "[tru]", "Unexpected text at byte 1." },
        { "nul", "Unexpected text at byte 0." },
        { "fals", "Unexpected text at byte 0." },
        { "[1,2,]", "Unexpected character at byte 5." },
        { "[1 2]", "Expected “,” or “]” at byte 3." },
        { "[1", "The JSON ends inside an array." },
        { "[1,", "The JSON ends too early." },
        { "[", "The JSON ends too early." },
        { "{", "Expected a key at byte 1." },
        { "{\"a\":1,}", "Expected a key at byte 7." },
        { "{1:2}", "Expected a key at byte 1." },
        { "{\"a\" 1}", "Expected “:” at byte 5." },
        { "{\"a\"", "Expected “:” at byte 4." },
        { "{\"a\":1", "The JSON ends inside an object." },
        { "{\"a\":1 \"b\":2}", "Expected “,” or “}” at byte 7." },
        { "{\"a\":", "The JSON ends too early." },
        { "\"abc", "A string in the JSON isn't closed." },
        { "\"abc\\", "A string in the JSON isn't closed." },
        { "\"a\\\"", "A string in the JSON isn't closed." },
        { "\"\\u12\"", "Bad \\u escape at byte 3." },
        { "\"\\u12", "Bad \\u escape at byte 3." },
        { "\"ab\\uZZZZ\"", "Bad \\u escape at byte 5." },
        { "\"\\ud83d\\u12\"", "Bad \\u escape at byte 9." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseErrorOf(c.text), c.message);
    }
}

TEST(TreeJSON, ByteOrderMarkIsSkippedButCountsInOffsets)
{
    EXPECT_EQ(Tree::parseJSON(bom + " [1]"), Tree::array({ Tree(1) }));
    EXPECT_EQ(parseErrorOf(bom), "The JSON ends too early.");
    // Only at the very start; elsewhere it is an unexpected character.
    EXPECT_EQ(parseErrorOf(" " + bom + "1"), "Unexpected character at byte 1.");
}

TEST(TreeJSON, NestingStopsAtDepth512)
{
    // The empty innermost array is itself level 512, while a scalar counts one level more than the
    // array holding it: 511 arrays around 1 reach 512, but 512 arrays around 1 reach 513 and fail.
    EXPECT_NO_THROW(Tree::parseJSON(nested(512, "")));
    EXPECT_NO_THROW(Tree::parseJSON(nested(511, "1")));
    EXPECT_EQ(parseErrorOf(nested(512, "1")), "The JSON is nested too deeply.");
    EXPECT_EQ(parseErrorOf(nested(513, "")), "The JSON is nested too deeply.");
    // These brackets are never closed either, but the depth limit is hit long before the text
    // ends, so that is the error reported.
    EXPECT_EQ(parseErrorOf(std::string(100000, '[')), "The JSON is nested too deeply.");

    // 511 objects holding one member each, and the empty innermost one: 512 in all.
    std::string objects;
    for (int depth = 0; depth < 511; ++depth)
        objects += "{\"k\":";
    EXPECT_NO_THROW(Tree::parseJSON(objects + "{}" + std::string(511, '}')));
    EXPECT_EQ(parseErrorOf(objects + "{\"k\":{}}" + std::string(511, '}')), "The JSON is nested too deeply.");
}

TEST(TreeJSON, StringEscapesSurrogatesAndIllFormedBytes)
{
    struct Case {
        std::string json;
        std::string text;
    };
    const Case cases[] = {
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { R"("\q\u0041\u00e9\u20AC")", "qA\xC3\xA9\xE2\x82\xAC" },
        { R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },  // U+1F600
        { R"("\ud83d")", "\xEF\xBF\xBD" },
        { R"("\ud83d\u0041")",
            "\xEF\xBF\xBD"
            "A" },
        { R"("\ude00x")",
            "\xEF\xBF\xBD"
            "x" },
        { R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80" },
        { R"("\u0000")", std::string(1, '\0') },
        { "\"tab\tand\nline\"", "tab\tand\nline" },
        { "\"caf\xC3\xA9\"", "caf\xC3\xA9" },
        { "\"a\xFF"
          "b\"",
            "a\xEF\xBF\xBD"
            "b" },
        { "\"\xE2\x82\"", "\xEF\xBF\xBD" },  // a cut-off sequence is one replacement
        { "\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },  // an encoded surrogate
        { "\"x\\\xFF\"", "x\xEF\xBF\xBD" },  // an escaped ill-formed byte
        { "\"\\u00e9\xC3\"", "\xC3\xA9\xEF\xBF\xBD" },
        { "\"a long string of plain text that spans several words\"",
            "a long string of plain text that spans several words" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Tree::parseJSON(c.json), Tree::string(c.text));
    }
}

TEST(TreeJSON, ParseJSONDataRepairsBytesBeforeReading)
{
    EXPECT_EQ(Tree::parseJSONData("[\"a\xC0\"]"), Tree::array({ Tree::string("a\xEF\xBF\xBD") }));
    EXPECT_EQ(Tree::parseJSONData(bom + "{}"), Tree::object({}));
    // Offsets count the bytes of the repaired text: the one bad byte became three.
    try {
        // The byte FF becomes three bytes at offsets 1 to 3, so the closing quote is at 4 and x at
        // 6; in the raw bytes x would be at 4.
        Tree::parseJSONData("\"\xFF\" x");
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message(), "Unexpected text after the JSON value (byte 6).");
    }
}

TEST(TreeJSON, WritesOneLineAndIndentedForms)
{
    const Tree tree = Tree::object({ { "a", Tree(1) }, { "b", Tree::array({ Tree::boolean(true), Tree::null() }) } });
    EXPECT_EQ(tree.jsonString(false), R"({"a":1,"b":[true,null]})");
    EXPECT_EQ(tree.jsonString(true), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}");

    // Empty containers stay on one line even in the indented form.
    EXPECT_EQ(Tree::object({}).jsonString(true), "{}");
    EXPECT_EQ(Tree::array({ Tree::array({}) }).jsonString(true), "[\n  []\n]");

    // A value written at a deeper level indents from there and adds no line break around it.
    std::string out = "x: ";
    // At two spaces per level, depth 2 puts the element at level 3, six spaces in, and the closing
    // bracket at four.
    Tree::array({ Tree(1) }).writeJSON(out, 2, false);
    EXPECT_EQ(out, "x: [\n      1\n    ]");
}

TEST(TreeJSON, WritesStringsThroughTheSharedEscaper)
{
    const Tree tree = Tree::object({ { "k\"\x08", Tree::string("/\x7F\t\n\x01\xE2\x80\xA8") } });
    EXPECT_EQ(tree.jsonString(), "{\"k\\\"\\u0008\":\"/\x7F\\t\\n\\u0001\xE2\x80\xA8\"}");
    EXPECT_EQ(Tree::quotedJSON("a\"b"), "\"a\\\"b\"");
    // Raw tab and line feed read from a string come back escaped.
    EXPECT_EQ(Tree::parseJSON("\"\t\n\"").jsonString(), "\"\\t\\n\"");
}

// A number our reader could not read back never reaches JSON text: its value is written when
// finite, else null.
TEST(TreeJSON, NumbersJSONCannotHoldAreWrittenSoTheyReadBack)
{
    struct Case {
        std::string literal;
        std::string written;
    };
    // 1e999 stays as written because parseJSON takes it, though it overflows a double. 0x1F and
    // 1_000 have a finite value but no JSON form, so they become 31 and 1000.
    const Case cases[] = {
        { "1.50", "1.50" },
        { "+5", "+5" },
        { "1e999", "1e999" },
        { "0x1F", "31" },
        { "1_000", "1000" },
        { "nan", "null" },
        { "inf", "null" },
        { "-inf", "null" },
        { ".inf", "null" },
        { "", "null" },
        { "12abc", "null" },
        { Tree::numberText(0.1), "0.1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        const std::string json = Tree::array({ Tree::number(c.literal) }).jsonString();
        EXPECT_EQ(json, "[" + c.written + "]");
        EXPECT_NO_THROW(Tree::parseJSON(json));
    }
}

TEST(TreeJSON, ParsedValuesSurviveWritingInBothForms)
{
    // The escapes are decoded on the first read, so trees are compared and not texts. The inner
    // object repeats the key "b", which both forms must keep.
    const std::string text = R"({"a":[1,2.50,{"b":"\u00e9\ud83d\ude00","b":[[],{}]}],"c":-0,"d":"x\u0001y"})";
    const Tree tree = Tree::parseJSON(text);
    EXPECT_EQ(Tree::parseJSON(tree.jsonString(false)), tree);
    EXPECT_EQ(Tree::parseJSON(tree.jsonString(true)), tree);
}

TEST(TreeJSON, TreeInsideARecordIsAStringOfOneLineJSON)
{
    const Tree null = Tree::null();
    EXPECT_EQ(null.encodedAsJSONString(), Tree::string("null"));
    EXPECT_EQ(Tree::decodeFromJSONString(null.encodedAsJSONString()), null);

    const Tree object = Tree::object({ { "a", Tree::array({ Tree::number("1.0") }) } });
    EXPECT_EQ(object.encodedAsJSONString(), Tree::string(R"({"a":[1.0]})"));
    EXPECT_EQ(Tree::decodeFromJSONString(object.encodedAsJSONString()), object);

    // The record as a whole, written and read back.
    const Tree record = Tree::object({ { "source", object.encodedAsJSONString() } });
    // Writing the record escapes the quotes of the embedded JSON, and parsing undoes that one
    // layer, so the string still has to be decoded in a second step.
    const Tree readBack = Tree::parseJSON(record.jsonString());
    EXPECT_EQ(Tree::decodeFromJSONString(*readBack["source"]), object);

    // A node that isn't a string gives nullopt, but a string holding broken JSON throws, so a
    // caller has two kinds of failure to handle.
    EXPECT_EQ(Tree::decodeFromJSONString(Tree(12)), std::nullopt);
    EXPECT_EQ(Tree::decodeFromJSONString(object), std::nullopt);
    EXPECT_THROW(Tree::decodeFromJSONString(Tree::string("{")), ParseError);
}

}  // namespace
}  // namespace vellumbry
