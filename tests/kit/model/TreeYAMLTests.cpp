/*
 * Checks YAML reading and writing on Tree, with the YAMLReader limits and YAMLWriter quoting rules
 * behind them. Reading tests pin how scalars, tags, keys, aliases and deep nesting turn into nodes
 * and what a ParseError says. Writing tests pin the exact layout, and several read the output back
 * and compare it with the tree written. Number and string nodes with the same text are unequal, so
 * such a round trip also proves that the kind of a scalar was kept.
 */
#include "model/Tree.h"
#include "model/YAMLReader.h"
#include "model/YAMLWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry {
namespace {

// Shared start of the expected messages. Its apostrophe is U+2019, so an ASCII one would not
// match.
const std::string invalid = "This isn\u2019t valid YAML: ";

// Checks that only compare the result with "(no error)" accept any ParseError, whatever its
// wording.
std::string parseFailure(std::string_view text)
{
    try {
        Tree::parseYAML(text);
    } catch (const ParseError& error) {
        return error.message();
    }
    return "(no error)";
}

Tree obj(Tree::Object pairs)
{
    return Tree::object(std::move(pairs));
}

Tree arr(Tree::Array elements)
{
    return Tree::array(std::move(elements));
}

Tree str(std::string text)
{
    return Tree::string(std::move(text));
}

Tree num(std::string text)
{
    return Tree::number(std::move(text));
}

// A tree of `levels` one-element arrays around `innermost`.
Tree nestedArrays(int levels, Tree innermost)
{
    // Wraps from the inside out: two levels around x give [[x]], and zero levels give x itself.
    Tree tree = std::move(innermost);
    for (int level = 0; level < levels; ++level)
        tree = arr({ std::move(tree) });
    return tree;
}

TEST(TreeYAML, EmptyTextsReadAsNull)
{
    for (const char* text : { "", "# only a comment\n", "---\n", "  \n\n", "---\n...\n" })
        EXPECT_EQ(Tree::parseYAML(text), Tree::null()) << text;
}

TEST(TreeYAML, ScalarsResolveByTheCoreSchemaAndTheirTags)
{
    struct Case {
        const char* scalar;
        Tree expected;
    };
    // Only certain spellings count, so True is a boolean and tRUE is text. A tag overrules the
    // look of a scalar without checking its text: !!int abc is a number node with the text abc,
    // and !!bool yes is false, not an error. Quotes, a lone ! and an unknown tag give text.
    const Case cases[] = {
        { "yes", str("yes") },
        { "on", str("on") },
        { "2024-01-02", str("2024-01-02") },
        { "1_000", str("1_000") },
        { "True", Tree::boolean(true) },
        { "FALSE", Tree::boolean(false) },
        { "tRUE", str("tRUE") },
        { "0x1F", num("0x1F") },
        { "0o17", num("0o17") },
        { "+5", num("+5") },
        { ".5", num(".5") },
        { "1.", num("1.") },
        { "1e3", num("1e3") },
        { "-.Inf", num("-.Inf") },
        { ".NaN", num(".NaN") },
        { "1e", str("1e") },
        { "\"12\"", str("12") },
        { "'true'", str("true") },
        { "~", Tree::null() },
        { "Null", Tree::null() },
        { "nULL", str("nULL") },
        { "", Tree::null() },
        { "''", str("") },
        { "!!str 12", str("12") },
        { "! 12", str("12") },
        { "!!int abc", num("abc") },
        { "!!float \"2\"", num("2") },
        { "!!bool yes", Tree::boolean(false) },
        { "!!bool TRUE", Tree::boolean(true) },
        { "!!null text", Tree::null() },
        { "!custom 12", str("12") },
        { "|\n  12\n", str("12\n") },
        { ">-\n  a\n  b\n", str("a b") },
        { "\"tab\\there \\u00e9\"", str("tab\there \xC3\xA9") },
    };
    for (const Case& c : cases) {
        // With the empty scalar this is a key without a value, which reads as null.
        const std::string text = std::string("v: ") + c.scalar + "\n";
        EXPECT_EQ(Tree::parseYAML(text), obj({ { "v", c.expected } })) << text;
    }
}

TEST(TreeYAML, MappingsKeepOrderAndKeysKeepTheirText)
{
    // Keys aren't resolved: 1, true and ~ stay as the source spells them. The key [a, b] isn't a
    // scalar and becomes the empty text.
    const Tree tree = Tree::parseYAML("b: 1\na: [x, 2]\n1: one\ntrue: yes\n~: none\n[a, b]: flow\n");
    const Tree expected = obj({
        { "b", num("1") },
        { "a", arr({ str("x"), num("2") }) },
        { "1", str("one") },
        { "true", str("yes") },
        { "~", str("none") },
        { "", str("flow") },
    });
    EXPECT_EQ(tree, expected);
}

TEST(TreeYAML, DuplicateKeysFail)
{
    // The message lists a before b, though b is the first to repeat in the text, and names a once
    // though it occurs three times. 1:1 is where the mapping starts.
    EXPECT_EQ(parseFailure("x: 0\nb: 1\na: 2\nb: 3\na: 4\na: 5\n"),
        invalid
            + "Parser: expected all keys to be unique but found the following duplicated key(s): 'a', 'b'.\n"
              "Context:\n1:1");
    // A key written as a number and as a quoted text is one key text; so are canonically
    // equivalent spellings.
    EXPECT_NE(parseFailure("1: a\n\"1\": b\n"), "(no error)");
    EXPECT_NE(parseFailure("caf\xC3\xA9: 1\ncafe\xCC\x81: 2\n"), "(no error)");
    // Also where the mapping lies too deep to be kept.
    EXPECT_NE(parseFailure(std::string(300, '[') + "{a: 1, a: 2}" + std::string(300, ']')), "(no error)");
}

TEST(TreeYAML, FailuresNameThePlaceAndShowTheLine)
{
    struct Case {
        const char* text;
        std::string message;
    };
    // Lines and columns count from 1, and the caret stands below the reported column: in "a: b: c"
    // the second colon is column 5, so four spaces precede the caret. An anchor isn't defined
    // until its node is complete, so *x inside &x is an undefined alias. The byte FF is shown as
    // U+FFFD.
    const Case cases[] = {
        { "a: b: c\n", "1:5: error: scanner: mapping values are not allowed in this context:\na: b: c\n    ^" },
        { "a:\n  - b\n c: d\n",
            "3:2: error: parser: while parsing a block mapping in line 1, column 1\n"
            "did not find expected key:\n c: d\n ^" },
        { "a: 1\n--- \nb: 2\n",
            "2:1: error: composer: expected a single document in the stream in line 1, column 1\n"
            "but found another document:\n--- \n^" },
        { "a: *x\n", "1:4: error: composer: found undefined alias:\na: *x\n   ^" },
        { "a: &x [*x]\n", "1:8: error: composer: found undefined alias:\na: &x [*x]\n       ^" },
        { "a: \xFF\n", "1:4: error: reader: invalid leading UTF-8 octet:\na: \uFFFD\n   ^" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFailure(c.text), invalid + c.message) << c.text;
}

TEST(TreeYAML, DeepNodesBecomeNullAndDeeperNestingFails)
{
    // Has to exceed deepestKeptLevel + 1, or nothing would be cut off, and stay within
    // maximumNesting, or parsing would fail.
    const int levels = 300;
    const std::string flow = std::string(levels, '[') + "x" + std::string(levels, ']');
    // Levels count from 0, so deepestKeptLevel + 1 arrays are kept and the node below them becomes
    // null.
    EXPECT_EQ(Tree::parseYAML(flow), nestedArrays(YAMLReader::deepestKeptLevel + 1, Tree::null()));

    std::string block;
    for (int level = 0; level < levels; ++level)
        block += std::string(static_cast<std::size_t>(level) * 2, ' ') + "k:\n";
    // The default Tree has to equal null here. It is wrapped once for each kept level, 0 to
    // deepestKeptLevel.
    Tree expected;
    for (int level = 0; level <= YAMLReader::deepestKeptLevel; ++level)
        expected = obj({ { "k", std::move(expected) } });
    EXPECT_EQ(Tree::parseYAML(block), expected);

    // One level past this limit is an error instead of being cut to null.
    const std::size_t tooDeep = YAMLReader::maximumNesting + 1;
    EXPECT_NE(parseFailure(std::string(tooDeep, '[') + std::string(tooDeep, ']')).find("Maximum nesting level reached"),
        std::string::npos);
}

TEST(TreeYAML, AliasesCopyTheirAnchoredNodes)
{
    // An alias used as a key takes the text of its anchored scalar, so *n gives the key ~. << is
    // an ordinary key: the mapping is stored under it and not merged.
    const Tree tree = Tree::parseYAML("base: &b {x: 1, y: [2]}\nuse: *b\nname: &n ~\n*n : key\n<<: *b\n");
    const Tree base = obj({ { "x", num("1") }, { "y", arr({ num("2") }) } });
    EXPECT_EQ(tree,
        obj({ { "base", base }, { "use", base }, { "name", Tree::null() }, { "~", str("key") }, { "<<", base } }));

    // An alias placed deeper than its anchor keeps no more levels than the reader keeps.
    const std::string deep = std::string(200, '[') + "x" + std::string(200, ']');
    // The outer list takes level 0, so its second element starts at level 1 and has room for
    // deepestKeptLevel arrays, one fewer than a whole document.
    const Tree copies = Tree::parseYAML("- &d " + deep + "\n- " + std::string(100, '[') + "*d" + std::string(100, ']'));
    EXPECT_EQ(copies.arrayValue()->at(1), nestedArrays(YAMLReader::deepestKeptLevel, Tree::null()));
}

TEST(TreeYAML, AliasBombsFail)
{
    // Each level lists the previous one ten times: a0 holds 10 texts, a1 100 and a5 already
    // 1000000, not counting the arrays. The source stays short, so the limit has to apply to the
    // expanded values.
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        const std::string previous = "*a" + std::to_string(level - 1);
        bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int copy = 0; copy < 10; ++copy)
            bomb += (copy ? ", " : "") + previous;
        bomb += "]\n";
    }
    const std::string message = parseFailure(bomb);
    EXPECT_NE(message.find("anchors and aliases expand into more than 1000000 values"), std::string::npos) << message;

    // Few values but many bytes: 70 copies of a 1 MiB text make 70 MiB, past the size limit while
    // far below the limit on values.
    const std::string bigText(1 << 20, 'x');
    std::string wide = "t: &t " + bigText + "\nl: [";
    for (int copy = 0; copy < 70; ++copy)
        wide += (copy ? ", " : "") + std::string("*t");
    wide += "]\n";
    EXPECT_NE(parseFailure(wide).find("64 MiB"), std::string::npos);
}

TEST(TreeYAML, WritesTheDocumentedLayout)
{
    const Tree request = obj({
        { "info", obj({ { "name", str("Ping") }, { "type", str("http") } }) },
        { "http",
            obj({ { "method", str("GET") },
                { "headers", arr({ obj({ { "name", str("Accept") }, { "value", str("*/*") } }) }) } }) },
        { "docs", str("line1\nline2") },
    });
    EXPECT_EQ(request.yamlText(),
        "info:\n  name: Ping\n  type: http\n\nhttp:\n  method: GET\n  headers:\n    - name: Accept\n"
        "      value: \"*/*\"\n\ndocs: |-\n  line1\n  line2\n");

    // Empty containers are written in flow form, and a non-empty list inside a list starts on the
    // line after its dash. The key n is quoted because YAML 1.1 reads it as a boolean.
    const Tree nested = obj({
        { "empty", arr({}) },
        { "none", obj({}) },
        { "list", arr({ obj({}), arr({ num("1"), arr({}) }), arr({ str("a") }), Tree::null(), Tree::boolean(true) }) },
        { "items", str("x") },
        { "n", num(".inf") },
    });
    EXPECT_EQ(nested.yamlText(),
        "empty: []\nnone: {}\nlist:\n  - {}\n  -\n    - 1\n    - []\n  -\n    - a\n  - null\n  - true\n\nitems: x\n"
        "\"n\": .inf\n");

    EXPECT_EQ(arr({ obj({ { "a", num("1") }, { "b", obj({ { "c", str("d") } }) } }) }).yamlText(),
        "- a: 1\n  b:\n    c: d\n");
    // Above, items is set off by a blank line; here it is the first key and gets none.
    EXPECT_EQ(obj({ { "items", num("1") }, { "docs", num("2") } }).yamlText(), "items: 1\n\ndocs: 2\n");
    EXPECT_EQ(str("top").yamlText(), "top\n");
    EXPECT_EQ(obj({}).yamlText(), "{}\n");
    EXPECT_EQ(Tree::null().yamlText(), "null\n");
}

TEST(TreeYAML, LiteralBlocks)
{
    struct Case {
        std::string text;
        std::string written;
    };
    // The sign after the bar tells how the text ends: - for no line break, no sign for exactly
    // one, + for more. The digit 2 states the indentation where the first line itself begins with
    // a space or tab: "  two" is written with four spaces, two of them its own. A carriage return,
    // a leading line break or U+2028 makes the writer fall back to quotes.
    const Case cases[] = {
        { "line1\nline2", "docs: |-\n  line1\n  line2\n" },
        { "line1\nline2\n", "docs: |\n  line1\n  line2\n" },
        { "line1\n\n", "docs: |+\n  line1\n\n" },
        { "  two\nlines", "docs: |2-\n    two\n  lines\n" },
        { "\tx\ny\n", "docs: |2\n  \tx\n  y\n" },
        { "a\n\nb\n\n\n", "docs: |+\n  a\n\n  b\n\n\n" },
        { "a\r\nb", "docs: \"a\\r\\nb\"\n" },
        { "\nstarts with a break", "docs: \"\\nstarts with a break\"\n" },
        { "a\xE2\x80\xA8" "b\nc", "docs: \"a\\Lb\\nc\"\n" },
    };
    for (const Case& c : cases) {
        const Tree tree = obj({ { "docs", str(c.text) } });
        EXPECT_EQ(tree.yamlText(), c.written);
        EXPECT_EQ(Tree::parseYAML(tree.yamlText()), tree) << c.written;
    }
    // A block in a sequence and under a mapping that shares a dash's line.
    const Tree inList = arr({ str(" a\nb"), obj({ { "k", str("x\ny\n") } }) });
    EXPECT_EQ(inList.yamlText(), "- |2-\n   a\n  b\n- k: |\n    x\n    y\n");
    EXPECT_EQ(Tree::parseYAML(inList.yamlText()), inList);
}

TEST(TreeYAML, QuotesOnlyWhatWouldReadBackDifferently)
{
    // Stricter than this reader needs: 1_000 and 2024-01-02 are text to it, but YAML 1.1 takes
    // them for a number and a date, and 1:30 for a base-60 number.
    const std::vector<std::string> quoted = { "", "12", "1_000", "1e5", ".5", "0x1A", "inf", "nan", "-nan", "0o17",
        "0b101", "017", "true", "No", "~", "Y", "=", "<<", ".INF", "-", "?", ":", "- x", "? x", ": x", "a: b",
        "a #b", "note:", "trailing ", " leading", "\ttab", "nbsp\xC2\xA0", "[x", "]", "{", "}", ",", "#x", "&a", "*a",
        "!t", "|", ">", "'q", "\"q", "%p", "@at", "`b", "2024-01-02", "2024-1-2T10:00", "1:30", "-1:30:15.5",
        "---", "--- x", "...", "...more", "bell\x07", "del\x7F", "nel\xC2\x85", "bom\xEF\xBB\xBF", "line\nbreak" };
    for (const std::string& text : quoted)
        EXPECT_TRUE(YAMLWriter::needsQuotes(text)) << text;

    // Near misses of the patterns above: 60 is too large for a base-60 digit in 1:60, 2024-01 has
    // no day and 0x no digits. Inside a text, a colon matters before a space and a # after one, so
    // a:b and a#b stay plain.
    const std::vector<std::string> plain = { "a-b", "a:b", "a#b", "-x", "?x", ":x", "--", "..", "-- x", "12a",
        "0x", "1:60", "2024-01", "1e", "yes please", "caf\xC3\xA9", "a b", "/users/{{id}}", "Bearer {{token}}",
        "https://example.com/a?b=c#d", "+", "." };
    for (const std::string& text : plain)
        EXPECT_FALSE(YAMLWriter::needsQuotes(text)) << text;

    EXPECT_EQ(obj({ { "s", str("12") }, { "n", num("12") } }).yamlText(), "s: \"12\"\n\"n\": 12\n");
    EXPECT_EQ(YAMLWriter::quoted("t\t\"\\\x01\xC2\x85\xE2\x80\xA9\xEF\xBF\xBF\xC3\xA9"),
        "\"t\\t\\\"\\\\\\u0001\\N\\P\\uFFFF\xC3\xA9\"");
}

// Every awkward text, as a value, a key, a list element and a whole document, reads back as
// the tree that was written.
TEST(TreeYAML, AwkwardValuesRoundTrip)
{
    // Number nodes whose text would read as something else, such as abc, true or the empty text,
    // must still come back as numbers with the same text.
    std::vector<Tree> values = {
        Tree::null(),
        Tree::boolean(false),
        num("12"),
        num("-0.5e-3"),
        num("0x1F"),
        num(".nan"),
        num("inf"),
        num("-inf"),
        num("nan"),
        num("1_000"),
        num("abc"),
        num(""),
        num(" 5"),
        num("true"),
        num("1\n2"),
        num(Tree::numberText(1e300)),
        arr({}),
        obj({}),
    };
    // The length given with nul\0byte keeps its zero byte. The last two texts matter as keys: 1100
    // letters exceed the 1024 characters libyaml allows a simple key, and 600 tabs exceed it once
    // each is escaped as \t.
    const std::vector<std::string> texts = { "", " ", "12", "true", "null", "~", "---", "--- x", "...", "... x",
        "-", "- ", "-\tx", "? x", "a: b", "a #b", "#", "note:", "\"", "'", "\\", "%YAML 1.2", "!tag", "&a", "*a",
        "@", "`", "|", ">", "[a, b]", "{a: b}", "a,b", "multi\nline", "multi\nline\n", "multi\nline\n\n\n",
        "  lead\nx", "\tlead\nx", "x\n  \ny", "trail \nx ", "\r", "a\r\nb", "\x01\x02\x1F\x7F", "\xC2\x85",
        "\xE2\x80\xA8", std::string("\xEF\xBB\xBF") + "bom", "\xEF\xBF\xBE", std::string("nul\0byte", 8), "caf\xC3\xA9",
        "cafe\xCC\x81", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB", "\xC2\xA0nbsp", "\xE3\x80\x80", "2024-01-02",
        "1:30", "0o17", "0b1", ".inf", "-.inf", "+.inf", ".NaN", "1e5", "0x", "yes", "No", "OFF", "y", "<<", "=",
        std::string(1100, 'k'), std::string(600, '\t') };
    for (const std::string& text : texts)
        values.push_back(str(text));

    for (const Tree& value : values) {
        std::vector<Tree> documents = { value, arr({ value, value }), obj({ { "v", value }, { "w", value } }),
            arr({ obj({ { "v", value } }), arr({ value }) }), obj({ { "items", arr({ value }) }, { "docs", value } }) };
        // Keys are text, so only string values are tried as keys. No text in the list may be x,
        // which would repeat the key x here and make reading fail.
        if (const std::string* text = value.stringValue())
            documents.push_back(obj({ { *text, value }, { "x", obj({ { *text, arr({ value }) } }) } }));
        for (const Tree& document : documents) {
            const std::string written = document.yamlText();
            // Catching the error reports the text that failed and lets the loop go on to the other
            // documents.
            try {
                EXPECT_EQ(Tree::parseYAML(written), document) << written;
            } catch (const ParseError& error) {
                ADD_FAILURE() << written << "\n" << error.what();
            }
        }
    }
}

TEST(TreeYAML, IllFormedUTF8IsWrittenAsReplacementCharacters)
{
    // FF and the cut-off C3 each become one U+FFFD, so what reads back is the repaired tree and
    // not the one written.
    const Tree tree = obj({ { "k\xFF", str("a\xC3") } });
    EXPECT_EQ(tree.yamlText(), "\"k\xEF\xBF\xBD\": \"a\xEF\xBF\xBD\"\n");
    EXPECT_EQ(Tree::parseYAML(tree.yamlText()), obj({ { "k\xEF\xBF\xBD", str("a\xEF\xBF\xBD") } }));
}

TEST(TreeYAML, LongKeysAreWrittenAsExplicitKeys)
{
    const std::string key(1100, 'k');
    const Tree tree = arr({ obj({ { key, str("v") }, { "b", arr({ num("1") }) } }) });
    // The ? marks an explicit key, which the length limit on simple keys doesn't cover; the short
    // key b beside it keeps the usual form.
    EXPECT_EQ(tree.yamlText(), "- ? " + key + "\n  : v\n  b:\n    - 1\n");
    // Written the plain way, libyaml refuses the key.
    EXPECT_NE(parseFailure(key + ": v\n"), "(no error)");
}

}  // namespace
}  // namespace vellumbry
