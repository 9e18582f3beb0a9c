/*
 * Tests the record a parse leaves of where nodes and keys stand in a YAML text. described() turns
 * that record into readable lines, which the first test compares with expected ones; the second
 * test reads the flags and the root directly. Spans are byte offsets into the parsed text, with
 * the end exclusive.
 */
#include "model/YAMLLayout.h"

#include "model/YAMLReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry {
namespace {

// Each node of the layout in document order as "shape style [properties]: its text", and each
// key of a mapping as "key: its text".
std::vector<std::string> described(std::string_view text)
{
    // Both tables are indexed by the enumerators' numeric values, so their order has to follow the
    // shape and style enumerations.
    static constexpr const char* shapes[] = { "scalar", "mapping", "sequence", "alias" };
    static constexpr const char* styles[] = { "plain", "single", "double", "literal", "folded", "block", "flow" };
    YAMLLayout layout;
    YAMLReader::parse(text, layout);
    const auto spanned = [&](YAMLLayout::Span span) { return std::string(text.substr(span.start, span.end - span.start)); };
    std::vector<std::string> lines;
    for (const YAMLLayout::Node& node : layout.nodes) {
        lines.push_back(std::string(shapes[static_cast<int>(node.shape)]) + " " + styles[static_cast<int>(node.style)]
            + (node.hasProperties ? " properties" : "") + ": " + spanned(node.span));
        // Keys are printed right after their mapping and before its values; in the cases below
        // they come only from keysOf, not as nodes.
        if (node.shape == YAMLLayout::Shape::mapping) {
            for (const YAMLLayout::Span key : layout.keysOf(node))
                lines.push_back("key: " + spanned(key));
        }
    }
    return lines;
}

TEST(YAMLLayout, EachNodeStandsWhereItIsWritten)
{
    // In the second case ä takes two bytes, so the quoted value spans bytes 4 to 8, where counting
    // letters would give 3 to 6. In the last case the empty value after e: has its start and end
    // both at 2.
    const struct {
        std::string name;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        { "a stripped block ends with its last content line, before the empty lines after it",
            "a: 'x'  # c\nb: |-\n  one\n\n  two\n\n\nc: [1, {d: e}]\n",
            { "mapping block: a: 'x'  # c\nb: |-\n  one\n\n  two\n\n\nc: [1, {d: e}]", "key: a", "key: b", "key: c",
                "scalar single: 'x'", "scalar literal: |-\n  one\n\n  two", "sequence flow: [1, {d: e}]",
                "scalar plain: 1", "mapping flow: {d: e}", "key: d", "scalar plain: e" } },
        { "offsets count bytes past letters beyond ASCII; properties belong to their node",
            "\xC3\xA4: \"\xC3\xB6\"\nk: &x !t v\nl: *x\n",
            { "mapping block: \xC3\xA4: \"\xC3\xB6\"\nk: &x !t v\nl: *x", "key: \xC3\xA4", "key: k", "key: l",
                "scalar double: \"\xC3\xB6\"", "scalar plain properties: &x !t v", "alias plain: *x" } },
        { "a kept block ends before the last line break it took; a folded one with its content",
            "s:\n- |+\n  kept\n\n- >\n  folded\n\n  end\n\nt: x\n",
            { "mapping block: s:\n- |+\n  kept\n\n- >\n  folded\n\n  end\n\nt: x", "key: s", "key: t",
                "sequence block: - |+\n  kept\n\n- >\n  folded\n\n  end", "scalar literal: |+\n  kept\n",
                "scalar folded: >\n  folded\n\n  end", "scalar plain: x" } },
        { "carriage returns stay outside a block's end", "m:\r\n  n: 1\r\n  o: |\r\n    p\r\n\r\n",
            { "mapping block: m:\r\n  n: 1\r\n  o: |\r\n    p", "key: m", "mapping block: n: 1\r\n  o: |\r\n    p",
                "key: n", "key: o", "scalar plain: 1", "scalar literal: |\r\n    p" } },
        { "an empty value stands right after its key's colon", "e:\nf: 1\n",
            { "mapping block: e:\nf: 1", "key: e", "key: f", "scalar plain: ", "scalar plain: 1" } },
    };
    for (const auto& example : cases)
        EXPECT_EQ(described(example.text), example.expected) << example.name;
}

TEST(YAMLLayout, MarksWhatAnEditCannotSeeInTheText)
{
    // One layout serves all the parses here, so parse has to reset it: hasAliases goes back to
    // false below.
    YAMLLayout layout;
    YAMLReader::parse("a: &x 1\nb: *x\n", layout);
    EXPECT_TRUE(layout.hasAliases);
    EXPECT_FALSE(layout.hasLostDepths);

    // A key that is a collection: its mapping has no simple keys.
    YAMLReader::parse("? [a]\n: 1\n", layout);
    EXPECT_FALSE(layout.root()->simpleKeys);
    EXPECT_FALSE(layout.hasAliases);

    // Nodes deeper than the reader keeps, scalars or collections.
    for (const std::string inner : { "1", "" }) {
        // 300 levels go beyond the depth the reader keeps. With 1 inside, the innermost node is a
        // scalar; with nothing inside, it is an empty sequence.
        YAMLReader::parse(std::string(300, '[') + inner + std::string(300, ']'), layout);
        EXPECT_TRUE(layout.hasLostDepths) << inner;
    }

    YAMLReader::parse("# nothing\n", layout);
    // A text without nodes has a null root, so a caller has to test for it before use.
    EXPECT_EQ(layout.root(), nullptr);
}

}  // namespace
}  // namespace vellumbry
