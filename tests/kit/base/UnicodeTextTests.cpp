/*
 * Compares two spellings of é, one scalar against e plus a combining accent: they have to be
 * equal, share a hash so that hashed lookups agree, and normalize to the precomposed bytes.
 */
#include "base/UnicodeText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(UnicodeText, CanonicallyEquivalentTextsAreEqualAndHashAlike)
{
    const std::string precomposed = "caf\xC3\xA9";       // é as one scalar
    const std::string decomposed = "cafe\xCC\x81";       // e + combining acute
    EXPECT_TRUE(textEquals(precomposed, decomposed));
    EXPECT_EQ(textHash(precomposed), textHash(decomposed));
    EXPECT_FALSE(textEquals("cafe", precomposed));
    EXPECT_FALSE(textEquals("abc", "abd"));
    EXPECT_EQ(nfc(decomposed), precomposed);
}

}  // namespace
}  // namespace vellumbry
