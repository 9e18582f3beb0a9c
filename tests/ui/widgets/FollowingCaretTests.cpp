/*
 * Checks where the caret lands when the text around it is replaced, given the old text, the new
 * text and the old position.
 */
#include "widgets/FollowingCaret.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(FollowingCaret, theCaretKeepsItsPlaceInTheTextAroundIt)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        int caret;
        int expected;
    };
    // In the first case 11 characters, line break included, go in before the caret: 14 + 11 = 25.
    // In "url/users/list" the caret at 6 is inside "users", so it moves to the end of "people": 4
    // + 6 = 10.
    const std::vector<Case> cases {
        { "a line added above moves it down", "{\n  \"on\": fals\n}", "{\n  \"id\": 7,\n  \"on\": fals\n}", 14, 25 },
        { "a change after it leaves it", "abc def", "abc define", 3, 3 },
        { "text taken out before it moves it back", "x-team: platform", "team: platform", 10, 8 },
        { "inside the part that changed it goes to that part's end", "url/users/list", "url/people/list", 6, 10 },
        { "text added where it stands comes after it", "Bearer abc", "Bearer abcdef", 10, 10 },
        { "at the start it stays at the start", "value", "new value", 0, 0 },
        { "an empty text before", "", "typed", 0, 0 },
        { "an empty text after", "gone", "", 4, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(caretAfterReplacement(test.before, test.after, test.caret), test.expected);
    }
}

} // namespace
} // namespace vellumbry::app
