/*
 * Checks how .bru text is cut into blocks and how the lines of one block become plain text,
 * key-value rows, annotations and list items. Two tests cut whole texts; the others wrap literal
 * lines in a block by hand and pass it straight to the reader being checked, so a failure points
 * at one stage. Results are compared as whole values, which also covers enabled flags and
 * annotations.
 */
#include "storage/BruTokenizer.h"

#include <gtest/gtest.h>

namespace vellumbry::Bru {
// GoogleTest finds this printer through the argument's namespace, so it has to stay in Bru beside
// Pair. It leaves out annotations: two pairs that differ only there print alike in a failure
// message.
void PrintTo(const Pair& pair, std::ostream* out)
{
    *out << (pair.enabled ? "" : "~") << pair.key << " = " << pair.value;
}
}  // namespace vellumbry::Bru

namespace vellumbry {
namespace {

// The name is a filler. The last field is false as for a block opened with "{"; a "[" block has
// true there.
Bru::Block blockOf(std::vector<std::string> lines)
{
    return Bru::Block { "b", std::move(lines), false };
}

TEST(BruTokenizer, LineEndsOfEveryKindCutAlike)
{
    const std::string unix = "meta {\n  name: A\n}\nget {\n  url: x\n}\n";
    std::string windows;
    std::string classic;
    for (const char c : unix) {
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
        classic += c == '\n' ? '\r' : c;
    }
    const std::vector<Bru::Block> expected = Bru::blocks(unix);
    // Three empty results would also equal each other, and expected[0] would read past the end, so
    // the count is settled first.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(Bru::blocks(windows), expected);
    EXPECT_EQ(Bru::blocks(classic), expected);
    EXPECT_EQ(expected[0], (Bru::Block { "meta", { "  name: A" }, false }));
}

TEST(BruTokenizer, IndentationDecidesHeadersAndClosingLines)
{
    // The first line is indented, so it opens no block and is dropped. The text ends in a line
    // break, which gives the unclosed last block its final empty line.
    const std::vector<Bru::Block> blocks = Bru::blocks(" skipped {\n"
                                                        "vars:secret [\n"
                                                        "  a,\n"
                                                        "]\n"
                                                        "docs {\n"
                                                        "  text\n"
                                                        " }\n"
                                                        "\t}\n"
                                                        "body:json {\n"
                                                        "  {\n"
                                                        "  unclosed {\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], (Bru::Block { "vars:secret", { "  a," }, true }));
    // A "}" indented by a space belongs to the block; one indented by a tab ends it.
    EXPECT_EQ(blocks[1], (Bru::Block { "docs", { "  text", " }" }, false }));
    // Never closed: takes every line to the end, later header lines included.
    EXPECT_EQ(blocks[2], (Bru::Block { "body:json", { "  {", "  unclosed {", "" }, false }));
    // The lookup returns a pointer into the vector it was given, and matches letter case.
    EXPECT_EQ(Bru::block("docs", blocks), &blocks[1]);
    EXPECT_EQ(Bru::block("Docs", blocks), nullptr);
}

TEST(BruTokenizer, TextRemovesOneIndentAndBlankEdges)
{
    // Two spaces come off each line, so "    {" becomes "  {" and "  " becomes empty. Empty lines
    // at both ends are then dropped.
    EXPECT_EQ(Bru::text(blockOf({ "", "    {", "      \"a\": 1", "    }", "  ", "" })), "  {\n    \"a\": 1\n  }");
    EXPECT_EQ(Bru::text(blockOf({ "   ", "  x" })), " \nx");  // a line still holding a space is kept at the front
    EXPECT_EQ(Bru::text(blockOf({})), "");
    EXPECT_EQ(Bru::text(nullptr), "");
}

TEST(BruTokenizer, RowsOfEveryForm)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<Bru::Pair> expected;
    };
    // A row splits at its first colon outside quotes, so the port in the URL stays in the value.
    // In a ''' value up to four leading spaces go from each line, and what follows the closing '''
    // is appended to the value. A bracketed list loses its commas and blank lines and is joined
    // with line breaks.
    const std::vector<Case> cases {
        { { "  name: Get user", "  ~seq: 2" }, { { "name", "Get user", true }, { "seq", "2", false } } },
        { { "  ~\"a:b\": c" }, { { "a:b", "c", false } } },
        { { R"(  "say \"hi\\": x)" }, { { "say \"hi\\", "x", true } } },
        { { "  @description(x)", "  no colon here", "  \"unclosed: 1", "" }, {} },
        { { "  url: http://h:8080/a " }, { { "url", "http://h:8080/a", true } } },
        { { "  text: '''", "    line one", "      deeper", "", "  ''' @contentType(text/plain)", "  next: 1" },
            { { "text", "line one\n  deeper\n @contentType(text/plain)", true }, { "next", "1", true } } },
        { { "  open: '''", "   runs to the end" }, { { "open", "runs to the end", true } } },
        { { "  tags: [", "    smoke,", "", "    slow", "  ]", "  after: 1" },
            { { "tags", "smoke\nslow", true }, { "after", "1", true } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bru::pairs(blockOf(c.lines)), c.expected) << c.lines.front();
    }
    const Bru::Block multi = blockOf({ "  text: '''", "  a", "  ''' @contentType(text/plain)" });
    EXPECT_EQ(Bru::pairs(multi).front().value, "a @contentType(text/plain)");
}

TEST(BruTokenizer, DictionaryKeepsEnabledRowsLastOneWinning)
{
    const Bru::Block block = blockOf({ "  a: 1", "  ~b: 2", "  a: 3" });
    EXPECT_EQ(Bru::dictionary(&block), (Bru::Dictionary { { "a", "3" } }));
    EXPECT_TRUE(Bru::dictionary(nullptr).empty());
}

TEST(BruTokenizer, ListItemsSplitAtCommas)
{
    // Unlike a row, a list item keeps its "~" in the name. "@number" goes to "a" alone, the first
    // item of the next line, not to "b".
    EXPECT_EQ(Bru::listItems(blockOf({ "  apiKey,", "  ~oldKey", "  @number", "  a, b" })),
        (std::vector<Bru::ListItem> { { "apiKey", {} }, { "~oldKey", {} }, { "a", { { "number", std::nullopt } } },
            { "b", {} } }));
    EXPECT_EQ(Bru::trimmed("\xE2\x80\x83 x\t\xC2\xA0"), "x");
}

TEST(BruTokenizer, AnnotationsGoWithTheRowBelowThem)
{
    // Annotations gather until the next row takes them, in order, and the row after that starts
    // with none.
    const std::vector<Bru::Pair> rows = Bru::pairs(blockOf({
        "  @description('the client')",
        "  X-Client: abc",
        "  @number",
        "  @description(plain words)",
        "  count: 42",
        R"(  @description("say \"hi\"\n \d"))",
        "  quoted: 1",
        "  @description('''",
        "    line one",
        "      line two",
        "  ''')",
        "  block: 2",
        "  @local: res.body.id",
    }));
    using A = Bru::Annotation;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].annotations, (std::vector<A> { { "description", "the client" } }));
    EXPECT_EQ(rows[1].annotations, (std::vector<A> { { "number", std::nullopt }, { "description", "plain words" } }));
    EXPECT_EQ(rows[2].annotations, (std::vector<A> { { "description", "say \"hi\"\n \\d" } }));
    EXPECT_EQ(rows[3].annotations, (std::vector<A> { { "description", "line one\n  line two" } }));
    // A line that goes on after its "@name" is a row whose key begins with "@".
    EXPECT_EQ(rows[4], (Bru::Pair { "@local", "res.body.id", true, {} }));

    EXPECT_EQ(Bru::description(rows[1].annotations), "plain words");
    EXPECT_EQ(Bru::description({ { "description", " " } }), std::nullopt);
    // One type annotation gives the type; two that compete give none.
    EXPECT_EQ(Bru::dataType(rows[1].annotations), "number");
    EXPECT_EQ(Bru::dataType({ { "number", std::nullopt }, { "string", std::nullopt } }), std::nullopt);
    EXPECT_EQ(Bru::dataType({ { "description", "x" } }), std::nullopt);
}

}  // namespace
}  // namespace vellumbry
