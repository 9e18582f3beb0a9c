#include "base/UTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumbry {
namespace {

// One U+FFFD per maximal ill-formed subpart, as the Unicode standard recommends.
TEST(UTF8, RepairReplacesEachMaximalSubpartOnce)
{
    const std::string fffd(replacementCharacter);
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const Case cases[] = {
        { "plain ascii text, longer than eight bytes", "plain ascii text, longer than eight bytes" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80" },
        { "a\xFF"
          "b",
            "a" + fffd + "b" },
        { "\xC0\xAF", fffd + fffd },  // overlong
        { "\xE2\x82"
          "A",
            fffd + "A" },  // cut off: one replacement for both bytes
        { "\xF0\x9F\x98", fffd },
        { "\xED\xA0\x80", fffd + fffd + fffd },  // an encoded surrogate
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },  // above U+10FFFF
        { "\x80\x80", fffd + fffd },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(repairedUTF8(c.bytes), c.repaired);
        EXPECT_EQ(isValidUTF8(c.bytes), c.bytes == c.repaired);
    }
}

TEST(UTF8, AppendsScalarsOfEveryLength)
{
    std::string out;
    for (const char32_t scalar : { U'A', U'\u00E9', U'\u20AC', U'\U0001F600' })
        appendUTF8(out, scalar);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vellumbry
