#include "response/PrettyJSON.h"

#include "model/JSONFormatter.h"
#include "support/DamagedJSON.h"
#include "widgets/CodeText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace vellumbry::app {
namespace {

// The role the code view's colouring of the formatter's tokens (the road a body takes when it
// is not pretty-printed in one pass) gives a token.
CodeRole drawnRole(const JSONToken& token)
{
    const CodeText coloured = attributedJSON({ token });
    return coloured.spans.empty() ? CodeRole::text : coloured.spans.front().role;
}

// The runs the formatter's tokens are drawn in, neighbours of one role joined, in bytes.
std::vector<ShownRun> runsOfTokens(const JSONTokenList& tokens)
{
    std::vector<ShownRun> runs;
    std::size_t offset = 0;
    for (const JSONToken& token : tokens) {
        if (!token.text.empty()) {
            const CodeRole role = drawnRole(token);
            if (!runs.empty() && runs.back().role == role)
                runs.back().length += token.text.size();
            else
                runs.push_back({ offset, token.text.size(), role });
        }
        offset += token.text.size();
    }
    return runs;
}

// The tokens of the text read into a value tree: the reference any one-pass reading must match.
std::optional<JSONTokenList> tokensOfTheTree(const std::string& json)
{
    try {
        return JSONFormatter::tokens(Tree::parseJSON(json));
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

// Our one-pass form against the value tree's reader, writer and token list on the same text;
// whether the text was JSON.
bool expectSameAsFormatter(const std::string& json)
{
    SCOPED_TRACE(json);
    const auto tokens = tokensOfTheTree(json);
    const auto ours = prettyJSON(json);
    EXPECT_EQ(ours.has_value(), tokens.has_value());
    if (!tokens || !ours)
        return false;
    EXPECT_EQ(ours->text(), *JSONFormatter::format(json));
    EXPECT_EQ(ours->runs(0, ours->size()), runsOfTokens(*tokens));
    return true;
}

TEST(PrettyJSON, coloursEachKindOfTokenAsWrittenOut)
{
    using enum CodeRole;
    struct Case {
        std::string json;
        std::string pretty;
        std::vector<ShownRun> runs;
    };
    const Case cases[] = {
        { R"({"a":[1,true,"s"]})", "{\n  \"a\": [\n    1,\n    true,\n    \"s\"\n  ]\n}",
            { { 0, 4, secondary }, { 4, 3, key }, { 7, 8, secondary }, { 15, 1, number }, { 16, 6, secondary },
                { 22, 4, keyword }, { 26, 6, secondary }, { 32, 3, string }, { 35, 6, secondary } } },
        // A number is printed as it is written, even one no double holds.
        { "[1e999,false]", "[\n  1e999,\n  false\n]",
            { { 0, 4, secondary }, { 4, 5, number }, { 9, 4, secondary }, { 13, 5, keyword }, { 18, 2, secondary } } },
        { R"({"e":{},"l":[]})", "{\n  \"e\": {},\n  \"l\": []\n}",
            { { 0, 4, secondary }, { 4, 3, key }, { 7, 8, secondary }, { 15, 3, key }, { 18, 6, secondary } } },
        { R"("caf\u00e9")", "\"caf\xC3\xA9\"", { { 0, 7, string } } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.json);
        const auto shown = prettyJSON(each.json);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text(), each.pretty);
        EXPECT_EQ(shown->runs(0, shown->size()), each.runs);
    }
}

TEST(PrettyJSON, printsAndColoursWhatTheFormatterPrintsAndRefusesWhatItRefuses)
{
    const std::vector<std::string> cases {
        R"({"a":[1,2]})",
        R"([])",
        R"({})",
        R"(  [ {} , [] , { "k" : [ ] } ]  )",
        "\xEF\xBB\xBF{\"bom\":true}",
        R"("just a string")",
        R"(-0.5e+10)",
        R"([+5, 05, .5, 5., 1E3, 1e999, -0])",
        R"({"dup":1,"dup":2,"z":null,"a":false})",
        R"({"esc":"quote \" back \\ slash \/ tab \t nl \n cr \r bs \b ff \f u \u00e9 \u0001 \q"})",
        R"(["\ud83d\ude00", "\ud83d", "\ude00", "\ud83d\u0041", "\uD834\uDD1E"])",
        "[\"raw\ttab and raw \x01 control\"]",
        "[\"caf\xC3\xA9 na\xC3\xAFve\", \"bad \xC3 byte\", \"\xF0\x9F\x98\x80\"]",
        "{\"k\xC3\xA9y\":\"v\"}",
        R"([[[[[["deep"]]]]]])",
        // Refused
        "",
        "   ",
        R"({"a":1,})",
        R"([1,])",
        R"([1 2])",
        R"({"a" 1})",
        R"({a:1})",
        R"([tru])",
        R"([truex])",
        R"([1]x)",
        R"(["open)",
        R"(["bad \u12G4"])",
        R"([1e])",
        R"([-])",
        R"({"a":)",
        R"(nul)",
        "[\"ends with backslash \\",
    };
    for (const std::string& json : cases)
        expectSameAsFormatter(json);

    std::string tooDeep(600, '[');
    tooDeep += std::string(600, ']');
    expectSameAsFormatter(tooDeep);
    std::string deepest(512, '[');
    deepest += std::string(512, ']');
    expectSameAsFormatter(deepest);
}

TEST(PrettyJSON, agreesWithTheFormatterOnThousandsOfDamagedDocuments)
{
    const std::vector<std::string> seeds {
        R"({"id":12,"name":"Ada \"L\"","tags":["x","y"],"n":null,"ok":true,"r":-1.5e3,"o":{"p":[{},[]]}})",
        R"([1,"two",{"three":3.0},[4,[5]],"\u00e9\ud83d\ude00",false])",
    };
    int valid = 0;
    for (const std::string& json : testing::damagedJSON(seeds, 4000)) {
        valid += expectSameAsFormatter(json) ? 1 : 0;
        if (::testing::Test::HasFailure())
            return;
    }
    // Both roads are taken often: damaged documents that still read, and ones that do not.
    EXPECT_GT(valid, 400);
    EXPECT_LT(valid, 3600);
}

TEST(PrettyJSON, aPrettyFormPastTheSizeLimitIsRefusedRatherThanGrown)
{
    // 500 levels deep, then many small values: each one on a line indented by a thousand blanks.
    std::string json(500, '[');
    for (int value = 0; value < 2000; ++value)
        json += value ? ",1" : "1";
    json += std::string(500, ']');
    EXPECT_EQ(prettyJSON(json, 1'000'000), std::nullopt);
    ASSERT_TRUE(prettyJSON(json, 10'000'000).has_value());
    EXPECT_GT(prettyJSON(json, 10'000'000)->size(), 1'000'000u);
}

TEST(ShownText, longLinesAreShownInDisplayLinesCutBetweenCharacters)
{
    std::string longLine;
    while (longLine.size() < ShownText::lineLimit * 2 + 10)
        longLine += "\xC3\xA9"; // two bytes each, so some cut falls inside one
    const ShownText text = ShownText::plain("first\r\nsecond\r" + longLine + "\nlast");

    ASSERT_EQ(text.line(0), "first");
    ASSERT_EQ(text.line(1), "second");
    std::string joined;
    std::size_t line = 2;
    for (; line + 1 < text.lineCount(); ++line) {
        EXPECT_LE(text.line(line).size(), ShownText::lineLimit);
        EXPECT_EQ(text.line(line).size() % 2, 0u) << "a cut inside a character";
        joined += text.line(line);
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(line, 5u);
    EXPECT_EQ(text.line(line), "last");
    EXPECT_EQ(text.lineAt(0), 0u);
    EXPECT_EQ(text.lineAt(5), 0u);
    EXPECT_EQ(text.lineAt(6), 1u);
    EXPECT_EQ(text.lineAt(text.size()), text.lineCount() - 1);
    EXPECT_EQ(ShownText::plain("").lineCount(), 1u);
    EXPECT_EQ(ShownText::plain("a\n").lineCount(), 2u);
}

// A word cut in two at the limit shows and reads as two words.
TEST(ShownText, longLinesOfWordsAreCutAtAWordsEdge)
{
    std::string words;
    for (int word = 0; words.size() < ShownText::lineLimit * 3; ++word)
        words += (word % 3 == 0 ? "alpha" : word % 3 == 1 ? "\"beta\":" : "gamma,") + std::string(word % 7 == 0 ? "" : " ");
    const ShownText text = ShownText::plain(words);
    ASSERT_GT(text.lineCount(), 2u);
    std::string joined;
    for (std::size_t line = 0; line < text.lineCount(); ++line) {
        const std::string_view shown = text.line(line);
        EXPECT_LE(shown.size(), ShownText::lineLimit);
        if (line + 1 < text.lineCount()) {
            EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(shown.back()))
                && std::isalnum(static_cast<unsigned char>(words[joined.size() + shown.size()])))
                << "a word cut in two after " << shown.substr(shown.size() - 10);
        }
        joined += shown;
    }
    EXPECT_EQ(joined, words);
}

// Where the limit falls inside a number, a word, a URL or a character, the display line ends at the
// last place before it where the screen would break the line: after white space or after a sign
// that closes a clause. Each case is a line's first display line and what follows it.
TEST(ShownText, longLinesAreCutWhereTheScreenWouldBreakThem)
{
    const auto repeated = [](std::string_view text, std::size_t times) {
        std::string made;
        for (std::size_t time = 0; time < times; ++time)
            made += text;
        return made;
    };
    const std::string x(3000, 'x');
    const struct {
        const char* name;
        std::string first;
        std::string next;
    } cases[] = {
        // The limit falls after "357." of an item.
        { "JSON numbers", "{\"xs\":[" + repeated("{\"n\":357.5},", 332),
            repeated("{\"n\":357.5},", 400) + "{\"n\":0}]}" },
        { "a version in words", x + repeated("words ", 162) + "released as version ", "1.25.3-beta.7 today" },
        { "a script", x + std::string(990, 'x') + "f(1)", "+g.h(2.5)+k[0];" + x },
        { "a URL with commas, semicolons and brackets", x + std::string(950, 'x') + " see ",
            "https://img.example.com/w_100,h_100;q=(80)/a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w.png and more" },
        { "a URL in a JSON string", "{\"a\":\"" + x + std::string(930, 'x') + "\",",
            R"("url":"https:\/\/cdn.example.com\/w_100,h_100,c_fill,q_80,f_auto,dpr_2.0\/a.png"})" },
        { "a sign that a mark joins", x + std::string(990, 'x') + ",", "xxxxx,\u0301" + x },
        { "no such place", x + std::string(1000, 'x'), x },
        { "combining marks", repeated("e\u0301", 1333), repeated("e\u0301", 10) },
        { "flags", "a" + repeated("\U0001F1E9\U0001F1EA", 499), repeated("\U0001F1E9\U0001F1EA", 100) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string line = test.first + test.next;
        ASSERT_GT(line.size(), ShownText::lineLimit);
        ASSERT_LE(test.first.size(), ShownText::lineLimit);
        const ShownText text = ShownText::plain(line);
        const std::string_view shown = text.line(0);
        EXPECT_EQ(shown.size(), test.first.size())
            << "cut as \"…" << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 16)) << "\" | \""
            << line.substr(shown.size(), 16) << "…\"";
        std::string joined;
        for (std::size_t index = 0; index < text.lineCount(); ++index) {
            EXPECT_LE(text.line(index).size(), ShownText::lineLimit);
            joined += text.line(index);
        }
        EXPECT_EQ(joined, line);
    }
}

} // namespace
} // namespace vellumbry::app
