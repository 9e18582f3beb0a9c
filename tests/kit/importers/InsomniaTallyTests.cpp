/*
 * Pins the wording and the order of the notes that a tally turns into, and the rule for which
 * scripts are kept. The tests fill a tally's fields by hand, or let Insomnia::scripts raise
 * scriptCount, then compare the whole list, so a note that should be absent fails as surely as a
 * misspelt one.
 */
#include "importers/InsomniaTally.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(InsomniaTally, NotesTakeTheSingularForOneAndNothingForZero)
{
    EXPECT_TRUE(Insomnia::Tally().allNotes().empty());

    // With each counter at 1 the verb and noun turn singular, but unit tests keep one form with
    // the number in brackets, and mock servers get a plural note without a number. Ready-made
    // notes come before the counted ones.
    Insomnia::Tally one;
    one.notes = { "Written first." };
    one.grpcCount = one.unitTestCount = one.templateTagCount = one.scriptCount = one.cookieCount = 1;
    one.mockServerCount = 1;
    one.hasDesignDocument = true;
    one.vaultSecretNames = { "token" };
    EXPECT_EQ(one.allNotes(),
        (std::vector<std::string> { "Written first.", "1 gRPC request was skipped (Vellumbry doesn\u2019t send gRPC).",
            "Insomnia\u2019s unit tests (1) were skipped. Write them as tests on each request.",
            "1 template tag ({% \u2026 %}, like response or prompt) was kept as text; replace it with a value or a "
            "variable.",
            "1 script came across. Vellumbry runs insomnia.test, expect, environment and response as Postman\u2019s "
            "pm does; insomnia.sendRequest and require don\u2019t run. Check them.",
            "1 cookie in Insomnia\u2019s cookie jar wasn\u2019t imported.",
            "The design document isn\u2019t imported. In Insomnia, export it as OpenAPI and use Import > OpenAPI.",
            "Mock servers aren\u2019t imported.",
            "Insomnia doesn\u2019t export the values of vault secrets (token). Type them again in the environment." }));

    // The fields left at their defaults add no note, so five counters give five notes. 12000 is
    // printed without a separator.
    Insomnia::Tally many;
    many.grpcCount = 12000;
    many.templateTagCount = 3;
    many.scriptCount = 2;
    many.cookieCount = 2;
    many.mockServerCount = 4;
    EXPECT_EQ(many.allNotes(),
        (std::vector<std::string> { "12000 gRPC requests were skipped (Vellumbry doesn\u2019t send gRPC).",
            "3 template tags ({% \u2026 %}, like response or prompt) were kept as text; replace them with a value or "
            "a variable.",
            "2 scripts came across. Vellumbry runs insomnia.test, expect, environment and response as Postman\u2019s "
            "pm does; insomnia.sendRequest and require don\u2019t run. Check them.",
            "2 cookies in Insomnia\u2019s cookie jar weren\u2019t imported.", "Mock servers aren\u2019t imported." }));
}

TEST(InsomniaTally, BlankScriptsAreNotKeptOrCounted)
{
    Insomnia::Tally tally;
    // U+2028, the Unicode line separator, counts as blank just like ASCII whitespace.
    const Scripts blank = Insomnia::scripts(" \n\t\r\n\u2028", std::nullopt, tally);
    EXPECT_EQ(blank, Scripts());
    EXPECT_EQ(tally.scriptCount, 0);
    // A kept script keeps its outer newlines. The count rises by one because the empty second
    // script adds nothing.
    const Scripts kept = Insomnia::scripts("\n\nconsole.log(1)\n", "", tally);
    EXPECT_EQ(kept.beforeRequest, "\n\nconsole.log(1)\n");
    EXPECT_EQ(kept.afterResponse, "");
    EXPECT_EQ(kept.tests, "");
    EXPECT_TRUE(kept.other.empty());
    EXPECT_EQ(tally.scriptCount, 1);
}

} // namespace
} // namespace vellumbry
