#include "NoticeNames.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

TEST(NoticeNames, aLongNameIsCutAfterFortyWholeCharacters)
{
    EXPECT_EQ(quotedNoticeName("Users"), "\u201CUsers\u201D");
    const std::string forty(40, 'a');
    EXPECT_EQ(noticeName(forty), forty);
    EXPECT_EQ(noticeName(forty + "b"), forty + "\u2026");
    // A family emoji is one character of several scalars: it is never cut apart.
    std::string emoji;
    for (int count = 0; count < 120; ++count)
        emoji += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string cut = noticeName(emoji);
    EXPECT_EQ(cut, emoji.substr(0, 40 * std::string("\U0001F468\u200D\U0001F469\u200D\U0001F467").size()) + "\u2026");
}

} // namespace
} // namespace vellumbry::app::testing
