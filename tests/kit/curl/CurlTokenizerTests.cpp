/*
 * Checks how a curl command line is split into words under two sets of rules: POSIX shell quoting
 * and Windows cmd quoting. The tables give a text and the words it must yield, and
 * Curl::usesCmdQuoting has to place the same text in the right dialect. POSIX rows go straight to
 * Curl::posixWords, cmd rows through Curl::tokenize. The last test has no written answers:
 * randomPiece builds commands, one bash script prints their words, and posixWords must agree with
 * it.
 */
#include "curl/CurlTokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vellumbry {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
    std::string text;
    Words words;
};

TEST(CurlTokenizer, PosixQuotingEscapesAndContinuations)
{
    // Broken input still gives words. An unclosed quote runs to the end of the text. A final
    // backslash is kept inside double quotes or $'...', but dropped when it stands alone after a
    // blank. A carriage return counts as part of a line break just when the line feed follows
    // directly, so a\r\r\nb yields "a\r" and "b". An unknown escape such as \q keeps its
    // backslash.
    const std::vector<SplitCase> cases = {
        { "curl 'u/a' -H 'Accept: x'", { "curl", "u/a", "-H", "Accept: x" } },
        { "'it'\\''s'", { "it's" } },
        { "-d \"a\\\"b\" -d \"c\\d\"", { "-d", "a\"b", "-d", "c\\d" } },
        { "curl \\\n  -X POST \\\n  u", { "curl", "-X", "POST", "u" } },
        { "curl \\\r\n  -X POST \\\r\n  u", { "curl", "-X", "POST", "u" } },
        { "ab\\\ncd", { "abcd" } },
        { "\"a\\\nb\"", { "ab" } },
        { "$'a\\nb'", { "a\nb" } },
        { "$'\\u00e9'", { "\xC3\xA9" } },
        { "$'\\q'", { "\\q" } },
        { "$'\\x4G'", { "4G" } },
        { "$'\\x4'", { "4" } },
        { "$'\\x41\\t\\r\\\\\\'\\\"'", { "A\t\r\\'\"" } },
        { "$'\\ud800'", { "d800" } },
        { "$'a\\", { "a\\" } },
        { "''", { "" } },
        { "\"\"", { "" } },
        { "curl '' x", { "curl", "", "x" } },
        { "u#frag", { "u#frag" } },
        { "#comment line", { "#comment", "line" } },
        { "'abc", { "abc" } },
        { "\"abc", { "abc" } },
        { "\"ab\\", { "ab\\" } },
        { "abc \\", { "abc" } },
        { "a\rb", { "a\rb" } },
        { "a\r\r\nb", { "a\r", "b" } },
        { "\xC3\xA9\r\r\nb", { "\xC3\xA9\r", "b" } },
        { "a\xC2\xA0" "b", { "a\xC2\xA0" "b" } },
        { "  \t\n ", {} },
        { "", {} },
        { "curl -H 'X: 1' `\n  -d x", { "curl", "-H", "X: 1", "`", "-d", "x" } },
        { "'sq\\'", { "sq\\" } },
        { "\"$x `y`\"", { "$x `y`" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Curl::posixWords(c.text), c.words) << c.text;
        // This holds the empty text and the backtick at a line end to the POSIX side too.
        EXPECT_FALSE(Curl::usesCmdQuoting(c.text)) << c.text;
    }
}

TEST(CurlTokenizer, CombiningMarksDoNotHideSyntax)
{
    // As in a shell, a quote or a blank followed by U+0301 is still a quote or a separator.
    EXPECT_EQ(Curl::posixWords("'a'\xCC\x81 b'c d'"), (Words { "a\xCC\x81", "bc d" }));
    // The literal is cut after \x81 because C++ would read the following b as one more hex digit.
    EXPECT_EQ(Curl::posixWords("a \xCC\x81" "b c"), (Words { "a", "\xCC\x81" "b", "c" }));
    EXPECT_EQ(Curl::cmdWords("curl.exe \"\xCC\x81 a\""), (Words { "curl.exe", "\xCC\x81 a" }));
}

TEST(CurlTokenizer, CmdCaretsAndRuntimeQuotes)
{
    // Carets go first, then quotes and backslashes: ^"^{^\^"k^\^":1^}^" becomes "{\"k\":1}" and
    // then {"k":1}. Before a quote, backslashes count in pairs: four give two and let the quote
    // open, three give one and a literal quote. Elsewhere they stay as they are. Between plain
    // quotes a caret is ordinary text, and a caret at a line end joins the lines without adding a
    // blank.
    const std::vector<SplitCase> cases = {
        { "curl ^\"u?x=1^&y=2^\" -H ^\"A: b^\"", { "curl", "u?x=1&y=2", "-H", "A: b" } },
        { "curl -d ^\"^{^\\^\"k^\\^\":1^}^\" u", { "curl", "-d", "{\"k\":1}", "u" } },
        { "curl u ^\n-H x", { "curl", "u", "-H", "x" } },
        { "curl u ^\r\n-H x", { "curl", "u", "-H", "x" } },
        { "curl u^\n-H x", { "curl", "u-H", "x" } },
        { "curl.exe -d \"{\\\"a\\\":1}\" u", { "curl.exe", "-d", "{\"a\":1}", "u" } },
        { "curl.exe \"a\"\"b\"", { "curl.exe", "a\"b" } },
        { "curl.exe \\\\\\\\\"x\"", { "curl.exe", "\\\\x" } },
        { "curl.exe \\\\\\\"x", { "curl.exe", "\\\"x" } },
        { "curl.exe a\\b\\\\c", { "curl.exe", "a\\b\\\\c" } },
        { "curl.exe \"\" x", { "curl.exe", "", "x" } },
        { "curl.exe \"a ^ b\" ^^", { "curl.exe", "a ^ b", "^" } },
        { "curl x ^", { "curl", "x" } },
        { "curl.exe \"abc", { "curl.exe", "abc" } },
        { "curl.exe 'a b'", { "curl.exe", "'a", "b'" } },
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Curl::usesCmdQuoting(c.text)) << c.text;
        EXPECT_EQ(Curl::tokenize(c.text), c.words) << c.text;
    }
}

TEST(CurlTokenizer, DialectFromCaretsOrProgramName)
{
    // The program name is compared without its folder and without regard to case.
    EXPECT_TRUE(Curl::usesCmdQuoting("C:\\Tools\\CURL.EXE u"));
    EXPECT_TRUE(Curl::usesCmdQuoting("\n  curl.exe"));
    EXPECT_FALSE(Curl::usesCmdQuoting("curl.exe.bak u"));
    // A caret before a plain letter does not decide for cmd; one before a quote, a line break or
    // the end of the text does, as the rows above show.
    EXPECT_FALSE(Curl::usesCmdQuoting("curl u ^x"));
    EXPECT_FALSE(Curl::usesCmdQuoting("curl u `\n -H x"));
    EXPECT_FALSE(Curl::usesCmdQuoting("u curl.exe"));
}

// bash is the reference for POSIX texts without expansions: random commands made of the
// quoting forms are split by bash (globbing off) and by us, and the words must agree.
std::string randomPiece(std::mt19937& random)
{
    const auto pick = [&](const std::vector<std::string>& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
    };
    const auto repeat = [&](const std::vector<std::string>& choices) {
        std::string out;
        // Zero repeats are possible, so a quoted piece can be empty and stand for an empty word.
        const int count = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < count; ++i)
            out += pick(choices);
        return out;
    };
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
        // None of these starts with a bare #, which bash would take as a comment while posixWords
        // keeps it in the word.
        return pick({ "a", "b", "-X", "--data", "x=1", "u/p", ":", "@f", "%2F", "\xC3\xA9", "\xCC\x81" }) +
            repeat({ "a", "=", "-", ".", "," });
    case 1:
        return "'" + repeat({ "a", " ", "\"", "\\", "\n", "$x", "#", "`", "*", "{a,b}", "~", "\xCC\x81" }) + "'";
    case 2:
        // Dollar signs and backticks appear here with a backslash, since bash expands bare ones
        // inside double quotes.
        return "\"" + repeat({ "a", " ", "'", "\\\"", "\\\\", "\\$", "\\`", "\\a", "\n", "\\\n", "#", "*" }) + "\"";
    case 3:
        return "$'" + repeat({ "a", " ", "\\n", "\\t", "\\\\", "\\'", "\\\"", "\\u00e9", "\\x41", "\"" }) + "'";
    case 4:
        return pick({ "\\ ", "\\'", "\\\"", "\\\\", "\\a", "\\$", "\\#", "\\*", "\\`" });
    default:
        return "a\\\nb";
    }
}

TEST(CurlTokenizer, PosixWordsMatchBash)
{
    testing::TempDir dir;
    // The fixed seed repeats the same commands from run to run with the same standard library.
    std::mt19937 random(20240611);
    std::vector<std::string> texts;
    std::ostringstream script;
    script << "set -f\n";
    for (int n = 0; n < 300; ++n) {
        std::string text;
        const int words = std::uniform_int_distribution<int>(1, 5)(random);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += std::vector<std::string> { " ", "\t", "  ", " \\\n  " }[random() % 4];
            // Pieces are joined without a blank, so one word can mix several quoting forms.
            const int pieces = std::uniform_int_distribution<int>(1, 3)(random);
            for (int p = 0; p < pieces; ++p)
                text += randomPiece(random);
        }
        texts.push_back(text);
        // printf repeats its format for each argument, so a NUL ends each word and words may
        // contain line breaks. No piece holds a capital E, so no word can be mistaken for END.
        script << "printf '%s\\0' " << text << "\nprintf 'END\\0'\n";
    }
    const auto path = dir / "split.sh";
    std::ofstream(path) << script.str();
    const std::string run = "LC_ALL=C.UTF-8 bash '" + path.string() + "'";
    FILE* pipe = popen(run.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);

    // Each END opens the next list, so 300 texts leave 301 lists, the last one empty.
    std::vector<Words> expected(1);
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string word = output.substr(start, end - start);
        if (word == "END")
            expected.emplace_back();
        else
            expected.back().push_back(word);
    }
    ASSERT_EQ(expected.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Curl::posixWords(texts[i]), expected[i]) << texts[i];
}

}  // namespace
}  // namespace vellumbry
