/*
 * Checks that JSON text is split into typed tokens whose texts, joined in order, are the indented
 * document. Tokens can be made straight from text or from a parsed tree, and the tree road serves
 * as the reference for the other. Invalid text gives no result at all, neither tokens nor
 * formatted text. Damaged and odd inputs are run down both roads to show that they accept and
 * refuse the same texts.
 */
#include "model/JSONFormatter.h"

#include "support/DamagedJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace vellumbry {
namespace {

using Kind = JSONToken::Kind;

// Adds no separators, because line breaks and indentation are tokens themselves. Any missing space
// token would therefore show up as a difference from the formatted text.
std::string joined(const std::vector<JSONToken>& tokens)
{
    std::string text;
    for (const JSONToken& token : tokens)
        text += token.text;
    return text;
}

TEST(JSONFormatter, TokensOfScalarsAndEmptyContainers)
{
    // An empty container is one punctuation token, not an opening and a closing one with space
    // between.
    EXPECT_EQ(JSONFormatter::tokens("[]"), (std::vector<JSONToken> { { Kind::punctuation, "[]" } }));
    EXPECT_EQ(JSONFormatter::tokens(" {} "), (std::vector<JSONToken> { { Kind::punctuation, "{}" } }));
    EXPECT_EQ(JSONFormatter::tokens("5"), (std::vector<JSONToken> { { Kind::number, "5" } }));
    // The number keeps its spelling; passing it through a double would lose the trailing zero.
    EXPECT_EQ(JSONFormatter::tokens("1.50"), (std::vector<JSONToken> { { Kind::number, "1.50" } }));
    EXPECT_EQ(JSONFormatter::tokens("null"), (std::vector<JSONToken> { { Kind::literal, "null" } }));
    EXPECT_EQ(JSONFormatter::tokens("\"a/\\u0008\""), (std::vector<JSONToken> { { Kind::string, "\"a/\\u0008\"" } }));
}

TEST(JSONFormatter, TokensOfAnObjectInOrder)
{
    // The colon and the blank after it form one punctuation token, while a line break and the
    // indentation that follows form one space token.
    const std::vector<JSONToken> expected {
        { Kind::punctuation, "{" },
        { Kind::space, "\n  " },
        { Kind::key, "\"a\"" },
        { Kind::punctuation, ": " },
        { Kind::number, "1" },
        { Kind::space, "\n" },
        { Kind::punctuation, "}" },
    };
    EXPECT_EQ(JSONFormatter::tokens("{\"a\":1}"), expected);
}

TEST(JSONFormatter, TokensOfNestedContainersWithDuplicateKeys)
{
    // Indentation is two spaces a level, so the array items, at depth two, follow a break and four
    // spaces. Both members named "k" stay, in order, since nothing is merged by key.
    const std::vector<JSONToken> expected {
        { Kind::punctuation, "{" },
        { Kind::space, "\n  " },
        { Kind::key, "\"k\"" },
        { Kind::punctuation, ": " },
        { Kind::punctuation, "[" },
        { Kind::space, "\n    " },
        { Kind::literal, "true" },
        { Kind::punctuation, "," },
        { Kind::space, "\n    " },
        { Kind::string, "\"s\"" },
        { Kind::space, "\n  " },
        { Kind::punctuation, "]" },
        { Kind::punctuation, "," },
        { Kind::space, "\n  " },
        { Kind::key, "\"k\"" },
        { Kind::punctuation, ": " },
        { Kind::literal, "false" },
        { Kind::space, "\n" },
        { Kind::punctuation, "}" },
    };
    EXPECT_EQ(JSONFormatter::tokens(R"({"k":[true,"s"],"k":false})"), expected);
}

TEST(JSONFormatter, InvalidJSONGivesNothing)
{
    // Covers no value, trailing commas, a second value, text after the value and an unclosed
    // bracket. Each must give nullopt, not an empty list or the part read so far.
    for (const char* text : { "", "  ", "[1,]", "{\"a\":1,}", "1 2", "{\"a\":1} x", "[" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JSONFormatter::tokens(text), std::nullopt);
        EXPECT_EQ(JSONFormatter::format(text), std::nullopt);
    }
}

TEST(JSONFormatter, FormatEqualsTheIndentedWriterAndTheJoinedTokens)
{
    for (const char* text : {
             "0",
             "\"x\"",
             "[[],{},[[1]]]",
             R"({"a":{"b":[1,2.50,-0,1e3,{"c":null}]},"a":"\u00e9\n","d":[{"e":[]}]})",
         }) {
        SCOPED_TRACE(text);
        const Tree tree = Tree::parseJSON(text);
        const std::optional<std::string> formatted = JSONFormatter::format(text);
        // The dereferences below need a value, so the test stops here if there is none.
        ASSERT_TRUE(formatted);
        EXPECT_EQ(*formatted, tree.jsonString(true));
        EXPECT_EQ(joined(*JSONFormatter::tokens(text)), *formatted);
    }
}

// The tokens of a text are made in one pass over it, with no tree: they must be the tokens of the
// tree its reading gives, and the text refused where that reading fails.
TEST(JSONFormatter, TokensOfATextAreTheTokensOfItsTree)
{
    // Mixes texts with a byte-order mark, unusual number spellings, escapes, lone surrogates, raw
    // control bytes and bad UTF-8. No expected outcome is stated for each: what the tree reader
    // does with it decides.
    std::vector<std::string> texts {
        "\xEF\xBB\xBF{\"bom\":true}",
        R"(  [ {} , [] , { "k" : [ ] } ]  )",
        R"([+5, 05, .5, 5., 1E3, 1e999, -0, 0x1F])",
        R"({"esc":"quote \" back \\ slash \/ tab \t bs \b ff \f u \u00e9 \u0001 \q"})",
        R"(["\ud83d\ude00", "\ud83d", "\ude00", "\ud83d\u0041"])",
        "[\"raw\ttab and raw \x01 control\", \"bad \xC3 byte\", \"k\xC3\xA9y\"]",
        // Commas, colons and brackets inside strings are no structure.
        R"({"a,b:[c]{d}":"x\",[y]:{z}","\\":[1,[2,{"e":3}]]})",
        R"([truex])",
        R"(["ends with backslash \)",
    };
    // Brackets nested 513 and 512 deep. The pass over the text keeps no tree, so it has to agree
    // with the tree reader on how deep is too deep.
    texts.push_back(std::string(513, '[') + std::string(513, ']'));
    texts.push_back(std::string(512, '[') + std::string(512, ']'));
    const std::vector<std::string> damaged = testing::damagedJSON(
        { R"({"id":12,"name":"Ada \"L\"","tags":["x","y"],"n":null,"r":-1.5e3,"o":{"p":[{},[]]}})" }, 2000);
    texts.insert(texts.end(), damaged.begin(), damaged.end());
    int valid = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Stays nullopt when the parser throws, which is just what the text road must return for a
        // refused text.
        std::optional<std::vector<JSONToken>> ofTree;
        try {
            ofTree = JSONFormatter::tokens(Tree::parseJSON(text));
        } catch (const ParseError&) {
        }
        // Compares the optionals whole, so accepting a text the other road refuses fails as surely
        // as giving different tokens.
        ASSERT_EQ(JSONFormatter::tokens(text), ofTree);
        valid += ofTree ? 1 : 0;
    }
    // Both roads are taken often: texts that read, and ones that do not.
    EXPECT_GT(valid, 200);
    // Together the two bounds keep the comparison meaningful: if nearly all texts were refused, it
    // would mostly compare nullopt with nullopt. A change to the list of texts must keep the count
    // of valid ones between them.
    EXPECT_LT(valid, 1800);
}

TEST(JSONFormatter, TokensOfATreeFollowTheWriterForNumbersJSONCannotHold)
{
    const Tree tree = Tree::array({ Tree::number("0x1F"), Tree::number("nan") });
    const std::vector<JSONToken> tokens = JSONFormatter::tokens(tree);
    EXPECT_EQ(joined(tokens), tree.jsonString(true));
    // The tokens run "[", space, 31, ",", space, null, space, "]", which puts the numbers at
    // indices 2 and 5. Hexadecimal 0x1F is written as 31; nan has no JSON form, so its token
    // changes kind to literal as well as text.
    EXPECT_EQ(tokens[2], (JSONToken { Kind::number, "31" }));
    EXPECT_EQ(tokens[5], (JSONToken { Kind::literal, "null" }));
}

TEST(JSONFormatter, TokensCompareAndHashByKindAndText)
{
    const JSONToken key { Kind::key, "\"a\"" };
    const JSONToken string { Kind::string, "\"a\"" };
    EXPECT_NE(key, string);
    // Three entries go in and two stay: the repeated key is dropped, while the string with the
    // same text is kept because its kind differs.
    const std::unordered_set<JSONToken> set { key, string, JSONToken { Kind::key, "\"a\"" } };
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace vellumbry
