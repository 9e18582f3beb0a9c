#include "widgets/CodeText.h"
#include "widgets/CodeTokenizer.h"

#include "model/JSONFormatter.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// One letter per character: . text, k key, s string, n number, w keyword, ~ dimmed, v variable.
std::string rolesOf(const QString& text, const std::vector<CodeSpan>& spans)
{
    std::string roles(static_cast<std::size_t>(text.size()), '.');
    for (const CodeSpan& span : spans) {
        const char letter = ".ksnw~v"[static_cast<int>(span.role)];
        for (int index = span.start; index < span.end(); ++index)
            roles[static_cast<std::size_t>(index)] = letter;
    }
    return roles;
}

std::string rolesOf(CodeLanguage language, const QString& line)
{
    return rolesOf(line, CodeTokenizer(language).spans(line));
}

TEST(CodeTokenizer, laterPatternsWinWhereTwoMatch)
{
    struct Case {
        CodeLanguage language;
        const char16_t* line;
        const char* roles;
    };
    using enum CodeLanguage;
    const Case cases[] = {
        // A quoted key followed by a colon is a key; numbers and keywords inside strings are strings.
        { json, u"{\"id\": 12, \"ok\": true}", ".kkkk..nn..kkkk..wwww." },
        { json, u"\"a 1 true\"", "ssssssssss" },
        { json, u"\"key\"  :null", "kkkkk...wwww" },
        // A reference inside a string is teal, the rest of the string red.
        { json, u"\"Bearer {{token}}\"", "ssssssssvvvvvvvvvs" },
        // In JavaScript "//" inside a string makes the rest of the line a comment.
        { javascript, u"const u = \"http://x\"; // go", "wwwww.....ssssss~~~~~~~~~~~" },
        { javascript, u"let a = b // {{c}}", "www.......~~~vvvvv" },
        { javascript, u"if (x) return undefined", "ww.....wwwwww.wwwwwwwww" },
        // A reference in a comment is still teal: references are coloured last.
        // Numbers: -1.5e3 whole, but not a1 nor any part of 1.2.3 or of a word.
        { javascript, u"-1.5e3 a1 1.2.3 x_2 7", "nnnnnn..............n" },
        { json, u"[1,-2,3.5]", ".n.nn.nnn." },
        // Word boundaries by Unicode: a digit after a letter in any script is part of a word.
        { javascript, u"é1 truex xtrue true", "...............wwww" },
        // An empty reference is nothing; plain text colours references alone.
        { plain, u"{{}} {{a}} \"s\" 1 true", ".....vvvvv..........." },
        { plain, u"{{ {{b}} }}", "...vvvvv..." },
        // An escaped quote stays inside its string.
        { json, u"\"a\\\"b\": 1", "kkkkkk..n" },
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(rolesOf(c.language, line), c.roles);
    }
}

TEST(CodeTokenizer, spansAreInOrderApartAndOnlyForColouredText)
{
    const QString line = QStringLiteral(R"({"a": [1, "x {{v}}", null]} // c)");
    const auto spans = CodeTokenizer(CodeLanguage::json).spans(line);
    ASSERT_FALSE(spans.empty());
    for (std::size_t index = 0; index < spans.size(); ++index) {
        EXPECT_GT(spans[index].length, 0);
        EXPECT_NE(spans[index].role, CodeRole::text);
        if (index > 0) {
            EXPECT_LE(spans[index - 1].end(), spans[index].start);
        }
    }
    EXPECT_TRUE(CodeTokenizer(CodeLanguage::plain).spans(QStringLiteral("nothing here")).empty());
    EXPECT_TRUE(CodeTokenizer(CodeLanguage::json).spans(QString()).empty());
}

TEST(CodeText, jsonTokensBecomeOneTextWithMergedSpans)
{
    const auto tokens = JSONFormatter::tokens(R"({"név":[1,true,"✓ 😀"]})");
    ASSERT_TRUE(tokens);
    const CodeText coloured = attributedJSON(*tokens);
    std::string joined;
    for (const JSONToken& token : *tokens)
        joined += token.text;
    EXPECT_EQ(coloured.text, QString::fromStdString(joined));
    // Punctuation and the white space after it are one dimmed span.
    const std::string roles = rolesOf(coloured.text, coloured.spans);
    EXPECT_EQ(roles.find('.'), std::string::npos) << roles;
    for (std::size_t index = 1; index < coloured.spans.size(); ++index)
        EXPECT_FALSE(coloured.spans[index - 1].role == coloured.spans[index].role
            && coloured.spans[index - 1].end() == coloured.spans[index].start);
    // Spans are in UTF-16 units: the emoji takes two, and the string still ends at its quote.
    const int stringStart = static_cast<int>(coloured.text.indexOf(QStringLiteral("\"✓")));
    const auto string = std::find_if(coloured.spans.begin(), coloured.spans.end(),
        [](const CodeSpan& span) { return span.role == CodeRole::string; });
    ASSERT_NE(string, coloured.spans.end());
    EXPECT_EQ(string->start, stringStart);
    EXPECT_EQ(coloured.text.mid(string->start, string->length), QStringLiteral("\"✓ 😀\""));

    EXPECT_EQ(attributedJSON({}), CodeText {});
    EXPECT_TRUE(attributedPlainText(QStringLiteral("{\"a\": 1}")).spans.empty());
}

TEST(CodeText, wholeTextsAreColouredLineByLineWithoutCarriageReturns)
{
    const CodeText coloured = colouredCode(QStringLiteral("{\r\n  \"a\": 1\r\n}\r\"x\": 2"), CodeLanguage::json);
    EXPECT_EQ(coloured.text, QStringLiteral("{\n  \"a\": 1\n}\n\"x\": 2"));
    EXPECT_EQ(rolesOf(coloured.text, coloured.spans), "....kkk..n...kkk..n");

    // Removing CRs moves the spans after them and shortens those across them.
    const CodeText moved = withLineFeeds({ QStringLiteral("ab\r\ncd\r\nef"),
        { { 0, 2, CodeRole::string }, { 1, 4, CodeRole::number }, { 8, 2, CodeRole::key } } });
    EXPECT_EQ(moved.text, QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(moved.spans,
        (std::vector<CodeSpan> { { 0, 2, CodeRole::string }, { 1, 3, CodeRole::number }, { 6, 2, CodeRole::key } }));
}

} // namespace
} // namespace vellumbry::app
