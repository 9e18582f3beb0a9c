/*
 * Pins down the Markdown subset in three layers: how lines group into blocks, how inline marks
 * split a block into styled spans, and which addresses may become links. The first two are tables
 * of named cases, each comparing the parser's whole result with an expected list, so an extra,
 * missing or reordered element fails. The printers at the top make such a failure readable. The
 * tests sit inside the parser's own namespace and call its functions unqualified.
 */
#include "sheets/MarkdownText.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vellumbry::app::MarkdownText {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Block
// and outside the unnamed one below.
void PrintTo(const Block& block, std::ostream* out)
{
    // Indexed by the enum's numeric value: the order must match Block::Kind, and a new kind needs
    // an entry here.
    const char* kinds[] = { "heading", "item", "paragraph" };
    *out << kinds[static_cast<int>(block.kind)] << "(" << block.level << ", \"" << block.marker.toStdString()
         << "\", \"" << block.text.toStdString() << "\")";
}

// Prints the quoted text followed by the styles that are set, such as "b" strong emphasis, then
// the address if there is one.
void PrintTo(const Span& span, std::ostream* out)
{
    *out << "\"" << span.text.toStdString() << "\"" << (span.strong ? " strong" : "")
         << (span.emphasis ? " emphasis" : "") << (span.code ? " code" : "")
         << (span.link ? " → " + span.link->toString().toStdString() : "");
}

namespace {

using Blocks = std::vector<Block>;
// Expected marker for a dash item: the parser stores this sign in place of the typed dash.
const QString bullet = QStringLiteral("\u2022");

// The name becomes the suffix of the test's name, so it must be unique within the table and made
// of letters and digits.
struct BlockCase {
    const char* name;
    QString text;
    Blocks blocks;
};

class MarkdownBlocks : public ::testing::TestWithParam<BlockCase> { };

TEST_P(MarkdownBlocks, followTheLineRules)
{
    EXPECT_EQ(blocks(GetParam().text), GetParam().blocks);
}

// The number of hashes is the level, with or without a space after them. An item needs a dash, or
// digits and a dot, followed by a space; just that one space is dropped, so "-  word" keeps the
// other. A following plain line joins a paragraph with a single space, but joins an item only when
// indented by spaces: "- one\n  more" gives "one more", while a tab starts a paragraph. Nothing
// continues a heading. Indented markers still open their own block, without nesting.
INSTANTIATE_TEST_SUITE_P(Lines, MarkdownBlocks,
    ::testing::Values(BlockCase { "hashWithoutSpace", "#Title", { Block::heading(1, "Title") } },
        BlockCase { "levelThree", "### Deep", { Block::heading(3, "Deep") } },
        BlockCase { "lonelyHash", "#\nafter", { Block::heading(1, ""), Block::paragraph("after") } },
        BlockCase { "manyHashes", "######## Eight", { Block::heading(8, "Eight") } },
        BlockCase { "bullet", "- word", { Block::item(bullet, "word") } },
        BlockCase { "bulletKeepsSecondSpace", "-  word", { Block::item(bullet, " word") } },
        BlockCase { "numbered", "12. word", { Block::item("12.", "word") } },
        BlockCase { "otherNumerals", "\u0663. Arabic-Indic", { Block::item("\u0663.", "Arabic-Indic") } },
        BlockCase { "numberWithoutSpace", "1.word", { Block::paragraph("1.word") } },
        BlockCase { "decimal", "1.5 kg", { Block::paragraph("1.5 kg") } },
        BlockCase { "leadingDot", ". word", { Block::paragraph(". word") } },
        BlockCase { "asteriskAndPlus", "* star\n+ plus", { Block::paragraph("* star + plus") } },
        BlockCase { "indentedContinuesItem", "- one\n  more", { Block::item(bullet, "one more") } },
        BlockCase {
            "tabDoesNotContinueItem", "- one\n\tmore", { Block::item(bullet, "one"), Block::paragraph("more") } },
        BlockCase { "indentedAfterHeading", "# Head\n  text", { Block::heading(1, "Head"), Block::paragraph("text") } },
        BlockCase { "indentedJoinsParagraph", "some\n  text", { Block::paragraph("some text") } },
        BlockCase { "nestedItemsFlatten", "- a\n  - b\n  1. c",
            { Block::item(bullet, "a"), Block::item(bullet, "b"), Block::item("1.", "c") } },
        BlockCase { "indentedHeading", "- a\n  # b", { Block::item(bullet, "a"), Block::heading(1, "b") } },
        BlockCase {
            "blankLinesCollapse", "\n\none\n\n\n\ntwo\n\n", { Block::paragraph("one"), Block::paragraph("two") } },
        BlockCase {
            "plainAfterItemStartsParagraph", "- a\nb\nc", { Block::item(bullet, "a"), Block::paragraph("b c") } },
        BlockCase { "fenceIsText", "```\ncode\n```", { Block::paragraph("``` code ```") } },
        BlockCase { "onlyBlanks", "\n \n\t\n", {} },
        BlockCase { "carriageReturnStays", "para\r\nnext", { Block::paragraph("para\r next") } }),
    [](const auto& info) { return std::string(info.param.name); });

struct SpanCase {
    const char* name;
    QString text;
    std::vector<Span> spans;
};

// Leaves the flags and the link at their defaults, so the comparison also proves that no style
// leaked into the span.
Span plain(QString text)
{
    return Span { std::move(text) };
}
// The helpers fill Span by position: text, strong, emphasis, code. Reordering its members would
// silently change what they build.
Span strong(QString text)
{
    return Span { std::move(text), true };
}
Span emphasis(QString text)
{
    return Span { std::move(text), false, true };
}
Span code(QString text)
{
    return Span { std::move(text), false, false, true };
}
// Works on its own copy and adds only the address, so it can wrap any of the helpers above, as in
// linked(strong("bold"), url).
Span linked(Span span, const char* url)
{
    span.link = QUrl(QString::fromUtf8(url));
    return span;
}

class MarkdownSpans : public ::testing::TestWithParam<SpanCase> { };

TEST_P(MarkdownSpans, styleTheInlineMarks)
{
    EXPECT_EQ(spans(GetParam().text), GetParam().spans);
}

// Styles add up when nested: "*a **b** c*" yields three spans, the middle one both strong and
// emphasised. Marks without a partner, or inside a word as in a_b_c, stay as typed and do not
// split the span. Code contents are not parsed further, and a backslash before a mark is dropped.
// A refused address disappears while its words stay; the parentheses in "javascript:alert(1)" must
// be matched, or a stray ")" would follow the x.
INSTANTIATE_TEST_SUITE_P(Inline, MarkdownSpans,
    ::testing::Values(SpanCase { "plainText", "just words", { plain("just words") } },
        SpanCase { "strongAndEmphasis", "a **b** _c_ *d* __e__",
            { plain("a "), strong("b"), plain(" "), emphasis("c"), plain(" "), emphasis("d"), plain(" "),
                strong("e") } },
        SpanCase {
            "emphasisAroundStrong", "*a **b** c*", { emphasis("a "), Span { "b", true, true }, emphasis(" c") } },
        SpanCase { "code", "run `npm ci` now", { plain("run "), code("npm ci"), plain(" now") } },
        SpanCase { "marksInsideCodeStay", "`**not bold**`", { code("**not bold**") } },
        SpanCase { "unclosedMarksStay", "2 * 3 and a_b_c and **open", { plain("2 * 3 and a_b_c and **open") } },
        SpanCase { "unclosedBacktick", "a ` b", { plain("a ` b") } },
        SpanCase { "escapes", "\\*not\\* \\[x\\]", { plain("*not* [x]") } },
        SpanCase { "httpsLink", "see [the site](https://example.com/a?b=1)",
            { plain("see "), linked(plain("the site"), "https://example.com/a?b=1") } },
        SpanCase { "styledLinkText", "[**bold** link](https://example.com)",
            { linked(strong("bold"), "https://example.com"), linked(plain(" link"), "https://example.com") } },
        SpanCase { "httpLinkKeepsWordsOnly", "[plain](http://example.com)", { plain("plain") } },
        SpanCase { "scriptLinkKeepsWordsOnly", "[x](javascript:alert(1))", { plain("x") } },
        SpanCase { "fileLinkKeepsWordsOnly", "[x](file:///etc/passwd)", { plain("x") } },
        SpanCase { "markupIsText", "<b>hi</b> &amp;", { plain("<b>hi</b> &amp;") } },
        SpanCase { "bracketWithoutAddress", "[just brackets]", { plain("[just brackets]") } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownLinks, openOnlyAbsoluteHTTPSAddressesWithAHost)
{
    EXPECT_TRUE(linkTarget("https://example.com/path"));
    // The scheme is accepted in any letter case, since QUrl lowercases it when parsing.
    EXPECT_TRUE(linkTarget("HTTPS://example.com"));
    for (const char* refused : { "http://example.com", "https://", "https:///path", "/relative", "mailto:a@b.c",
             "vellumbry://open?path=/", "ftp://example.com", "javascript:alert(1)", "" })
        EXPECT_FALSE(linkTarget(QString::fromUtf8(refused))) << refused;
}

} // namespace
} // namespace vellumbry::app::MarkdownText
