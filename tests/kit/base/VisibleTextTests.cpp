#include "base/VisibleText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(VisibleText, hiddenCharactersBecomeVisibleAndTheRestStays)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        { "https://api.example.com/v1?q=é", "https://api.example.com/v1?q=é" },
        { "a\nb\tc\x7F", "a\\u{000A}b\\u{0009}c\\u{007F}" },
        { "invoice\u202Etxt.exe", "invoice\\u{202E}txt.exe" },
        { "\u2066x\u2069\u200F\u061C\u2028", "\\u{2066}x\\u{2069}\\u{200F}\\u{061C}\\u{2028}" },
        { "C:\\u{202E}", "C:\\\\u{202E}" },
        { "\xC2\x85 next line", "\\u{0085} next line" },
        { "bad \xFF byte", "bad \xEF\xBF\xBD byte" },
    };
    for (const auto& sample : cases)
        EXPECT_EQ(visibleText(sample.text), sample.shown) << sample.text;
}

}  // namespace
}  // namespace vellumbry
