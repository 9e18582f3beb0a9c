#include "model/JSONOut.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumbry {
namespace {

TEST(JSONOut, EscapesQuotesBackslashesAndControlsOnly)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        { "", R"("")" },
        { "plain", R"("plain")" },
        { "say \"hi\" \\ bye", R"("say \"hi\" \\ bye")" },
        { "\n\r\t", R"("\n\r\t")" },
        { std::string("\x00\x08\x0C\x1F", 4), R"("\u0000\u0008\u000c\u001f")" },
        // Slash, DEL, non-ASCII, line and paragraph separators and astral characters stay as they are.
        { "/\x7F\xC3\xA9\xE2\x80\xA8\xE2\x80\xA9\xF0\x9F\x98\x80",
            "\"/\x7F\xC3\xA9\xE2\x80\xA8\xE2\x80\xA9\xF0\x9F\x98\x80\"" },
        // Bytes that are not UTF-8 come out as U+FFFD, so the literal is always valid JSON text.
        { "a\xFF"
          "b\xE2\x82",
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(JSONOut::escape(c.text), c.literal);
    }

    std::string out = "x=";
    JSONOut::appendEscaped(out, "\"");
    EXPECT_EQ(out, R"(x="\"")");
}

}  // namespace
}  // namespace vellumbry
