/*
 * Checks how a written path is split into key and index segments, how those segments are followed
 * through a parsed JSON tree, and which of the values found can be turned into text. Lookups give
 * a pointer into the tree, with null for anything not found, and the text conversion takes that
 * pointer as it is, so the tests chain the two calls without a check in between. The trees must
 * outlive the pointers taken from them.
 */
#include "tools/JSONPath.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Segments = std::vector<JSONPath::Segment>;

// Wraps the name as a segment, so that the expected lists below can mix keys and indexes.
JSONPath::Segment key(std::string name)
{
    return JSONPath::Key { std::move(name) };
}

JSONPath::Segment index(std::int64_t position)
{
    return JSONPath::Index { position };
}

TEST(JSONPath, Parse)
{
    struct Case {
        const char* path;
        Segments segments;
    };
    // Whitespace around the whole path is trimmed, including the no-break and ideographic spaces.
    // Bracket content is an index if it reads as a signed integer that fits 64 bits; `2a` and the
    // twenty-digit number fall back to keys. Empty pieces between dots vanish, but empty brackets
    // name the empty key. A bracket without its partner stays part of the name.
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "$", {} },
        { " $.data.items ", { key("data"), key("items") } },
        { "\xC2\xA0\tdata\xE3\x80\x80", { key("data") } },
        { "items[0].id", { key("items"), index(0), key("id") } },
        { "items[-1]", { key("items"), index(-1) } },
        { "items[ 2 ]", { key("items"), index(2) } },
        { "items[+2]", { key("items"), index(2) } },
        { "items[2a]", { key("items"), key("2a") } },
        { "items[12345678901234567890]", { key("items"), key("12345678901234567890") } },
        { "meta['next-cursor']", { key("meta"), key("next-cursor") } },
        { "meta[\"next-cursor\"]", { key("meta"), key("next-cursor") } },
        { "['a.b']", { key("a.b") } },
        { "[' a ']", { key(" a ") } },
        { "[]", { key("") } },
        { "['']", { key("") } },
        { "a..b", { key("a"), key("b") } },
        { ".a.b.", { key("a"), key("b") } },
        { "a[0]b", { key("a"), index(0), key("b") } },
        { "a[b", { key("a[b") } },
        { "a]b", { key("a]b") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(JSONPath::parse(c.path), c.segments) << c.path;
}

TEST(JSONPath, Value)
{
    const Tree document
        = Tree::parseJSON(R"({"items":[1,2,3],"meta":{"next":null,"empty":[],"":"blank","s":"text","o":{}},"n":5})");
    // The root path gives the address of the document itself, not of an equal copy.
    EXPECT_EQ(JSONPath::value(document, "$"), &document);
    EXPECT_EQ(*JSONPath::value(document, "items[-1]"), Tree(std::int64_t(3)));
    EXPECT_EQ(*JSONPath::value(document, "items[0]"), Tree(std::int64_t(1)));
    // Negative indexes count from the end: among three items -1 is position 2, while -4 would be
    // position -1 and finds nothing.
    EXPECT_EQ(JSONPath::value(document, "items[-4]"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "items[3]"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "meta.s.length"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "n.x"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "n[0]"), nullptr);
    // A JSON null counts as no value, whereas the empty array below is a value.
    EXPECT_EQ(JSONPath::value(document, "meta.next"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "meta.next.x"), nullptr);
    EXPECT_EQ(JSONPath::value(document, "meta.o.x"), nullptr);
    EXPECT_EQ(*JSONPath::value(document, "meta.empty"), Tree::array({}));
    EXPECT_EQ(*JSONPath::value(document, "meta['']"), Tree::string("blank"));
    EXPECT_EQ(JSONPath::value(document, "Items"), nullptr);

    const Tree array = Tree::parseJSON("[1,2]");
    EXPECT_EQ(JSONPath::value(array, ""), &array);
}

TEST(JSONPath, TextOfStringsAndNumbersOnly)
{
    const Tree document
        = Tree::parseJSON(R"({"t":true,"a":[],"o":{},"e":"","n":7,"big":9007199254740993,"f":42.0,"x":1.5,"z":null})");
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "t")), std::nullopt);
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "a")), std::nullopt);
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "o")), std::nullopt);
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "z")), std::nullopt);
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "missing")), std::nullopt);
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "e")), "");
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "n")), "7");
    // A 64-bit cursor above 2^53 stays exact.
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "big")), "9007199254740993");
    // A whole number written with a fraction loses it: 42.0 reads as 42.
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "f")), "42");
    EXPECT_EQ(JSONPath::text(JSONPath::value(document, "x")), "1.5");
}

} // namespace
} // namespace vellumbry
