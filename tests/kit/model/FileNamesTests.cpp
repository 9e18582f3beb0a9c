#include "model/FileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumbry {
namespace {

std::string repeated(std::string_view piece, int count)
{
    std::string out;
    for (int index = 0; index < count; ++index)
        out += piece;
    return out;
}

const std::string acuteE = "e\xCC\x81";  // e + combining acute: one character, two scalars
const std::string zeroWidthJoiner = "\xE2\x80\x8D";
const std::string manTechnologist = "\xF0\x9F\x91\xA8" + zeroWidthJoiner + "\xF0\x9F\x92\xBB";

TEST(FileNames, SafeReplacesForbiddenScalarsAndTrims)
{
    struct Case {
        std::string name;
        std::string safe;
    };
    const Case cases[] = {
        { "a/b:c", "a-b-c" },
        { "///", "---" },
        { "\\*?\"<>|", "-------" },
        { "", "Untitled" },
        { " ", "Untitled" },
        { "...", "Untitled" },
        { " .hidden. ", "hidden" },
        { "\tname", "-name" },
        { "line\nbreak\r", "line-break-" },
        { "a\xE2\x80\x8B" "b", "a-b" },                  // zero-width space (Cf)
        { "\xEF\xBB\xBFname\xE2\x80\x8E", "-name-" },     // byte-order mark and left-to-right mark
        { "del\x7F\xC2\x85", "del--" },                   // DEL and NEL (Cc)
        { acuteE, acuteE },
        { manTechnologist, "\xF0\x9F\x91\xA8-\xF0\x9F\x92\xBB" },
        { "Get user", "Get user" },
        { "caf\xC3\xA9 \xE2\x80\x93 menu", "caf\xC3\xA9 \xE2\x80\x93 menu" },
        { "bad\xFF", "bad\xEF\xBF\xBD" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNames::safe(c.name), c.safe) << c.name;
}

// At most 120 characters and 200 bytes, so that a name with " 2", ".yml" and the temporary file
// of a save beside it stays within the 255 bytes Linux allows; cut only between characters.
TEST(FileNames, SafeKeepsTheFirst120CharactersWithin200Bytes)
{
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two regional indicators, one character
    const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // with a skin tone: one character
    const std::string han = "\xE6\xBC\xA2";
    struct Case {
        const char* label;
        std::string name;
        std::string safe;
    };
    const Case cases[] = {
        { "ASCII, by characters", std::string(130, 'a'), std::string(120, 'a') },
        // Cut after trimming, so the result may end in a space.
        { "cut after trimming", std::string(119, 'a') + " b", std::string(119, 'a') + " " },
        { "CJK, by bytes", repeated(han, 120), repeated(han, 66) },
        { "combining marks stay with their letter", repeated(acuteE, 121), repeated(acuteE, 66) },
        { "flags stay whole", repeated(flag, 121), repeated(flag, 25) },
        { "emoji with a skin tone stay whole", "a" + repeated(thumbsUp, 30), "a" + repeated(thumbsUp, 24) },
        { "one character longer than the limit", "e" + repeated("\xCC\x81", 150), "e" + repeated("\xCC\x81", 99) },
    };
    for (const Case& c : cases) {
        const std::string safe = FileNames::safe(c.name);
        EXPECT_EQ(safe, c.safe) << c.label;
        EXPECT_LE(safe.size(), FileNames::longestNameBytes) << c.label;
    }
}

TEST(FileNames, UniqueNumbersUntilNoTakenNameMatchesIgnoringCase)
{
    EXPECT_EQ(FileNames::unique("Get user", ".yml", {}), "Get user.yml");
    EXPECT_EQ(FileNames::unique("Get user", ".yml", { "get user.yml" }), "Get user 2.yml");
    EXPECT_EQ(FileNames::unique("Get user", ".yml", { "Get User.yml", "GET USER 2.yml" }), "Get user 3.yml");
    EXPECT_EQ(FileNames::unique("A", "", { "a 2" }), "A");
    EXPECT_EQ(FileNames::unique("A", "", { "a", "a 2", "a 3" }), "A 4");
    // The base is used as passed.
    EXPECT_EQ(FileNames::unique(" x/y ", "", {}), " x/y ");
    // Case beyond ASCII, and canonically equivalent spellings.
    EXPECT_EQ(FileNames::unique("\xC3\x84rger", "", { "\xC3\xA4rger" }), "\xC3\x84rger 2");
    EXPECT_EQ(FileNames::unique("Caf\xC3\xA9", ".yml", { "cafe\xCC\x81.yml" }), "Caf\xC3\xA9 2.yml");
    EXPECT_EQ(FileNames::unique("CAFE\xCC\x81", "", { "caf\xC3\xA9" }), "CAFE\xCC\x81 2");
}

}  // namespace
}  // namespace vellumbry
