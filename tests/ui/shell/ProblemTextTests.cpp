/*
 * Checks that problemText splits a problem message into file, optional line and reason, and that
 * description() joins those parts into readable sentences.
 */
#include "shell/ProblemText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(ProblemText, namesTheFileTheLineAndTheReason)
{
    struct Case {
        std::string problem;
        ProblemText expected;
        std::string description;
    };
    const std::vector<Case> cases {
        { "Orders.yml: unresolved merge conflict (<<<<<<< at line 8)",
            { "Orders.yml", 8, "unresolved merge conflict (<<<<<<< at line 8)" },
            "Line 8: unresolved merge conflict (<<<<<<< at line 8). Vellumbry reads the file again as soon as it "
            "changes." },
        { "admin/Ping.yml: This isn\u2019t valid YAML: 3:5: error: parser: did not find expected key:\n  - x\n    ^",
            { "admin/Ping.yml", 3, "This isn\u2019t valid YAML: 3:5: error: parser: did not find expected key:" },
            "Line 3: This isn\u2019t valid YAML: 3:5: error: parser: did not find expected key. Vellumbry reads the "
            "file again as soon as it changes." },
        { "Big.yml: couldn\u2019t be read as text.", { "Big.yml", std::nullopt, "couldn\u2019t be read as text." },
            "couldn\u2019t be read as text. Vellumbry reads the file again as soon as it changes." },
        { "The folder \u201Capi\u201D was moved or deleted.",
            { "", std::nullopt, "The folder \u201Capi\u201D was moved or deleted." },
            "The folder \u201Capi\u201D was moved or deleted." },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.problem);
        const ProblemText text = problemText(test.problem);
        EXPECT_EQ(text, test.expected);
        EXPECT_EQ(text.description(), test.description);
    }
}

} // namespace
} // namespace vellumbry::app
