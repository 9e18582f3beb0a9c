#include "base/CaseAndSpace.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(CaseAndSpace, TrimsUnicodeSpacesAndOnlyTheNamedLineBreaks)
{
    struct Case {
        std::string_view text;
        std::string_view spaces;
        std::string_view spacesAndNewlines;
    };
    const Case cases[] = {
        { " \t a b \t ", "a b", "a b" },
        // NO-BREAK SPACE and IDEOGRAPHIC SPACE are space separators.
        { "\xC2\xA0x\xE3\x80\x80", "x", "x" },
        // Line breaks stay for the first, go for the second: LF, CR, VT, FF, NEL, U+2028, U+2029.
        { "\n\r\v\fx\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "\n\r\v\fx\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "x" },
        // An ill-formed byte is no white space: it and what lies beyond it stay.
        { " \xE3\x80 x \xFF ", "\xE3\x80 x \xFF", "\xE3\x80 x \xFF" },
        { " \t\n ", "\n", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::trimWhitespace(c.text), c.spaces) << c.text;
        EXPECT_EQ(text::trimWhitespaceAndNewlines(c.text), c.spacesAndNewlines) << c.text;
    }
}

TEST(CaseAndSpace, FullCaseMappingsOfTheRootLocale)
{
    EXPECT_EQ(text::lowercased("Content-Type"), "content-type");
    EXPECT_EQ(text::uppercased("Stra\xC3\x9F" "e"), "STRASSE");
    // Root locale, not Turkish: I lower-cases to i, and İ to i with a combining dot.
    EXPECT_EQ(text::lowercased("I\xC4\xB0"), "ii\xCC\x87");
    EXPECT_EQ(text::uppercased("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
}

}  // namespace
}  // namespace vellumbry
