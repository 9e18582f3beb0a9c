/*
 * Checks byte-wise text helpers that change or compare only ASCII letters and trim only the bytes
 * they are given.
 */
#include "base/ASCIIText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(ASCIIText, OnlyAToZChangeCase)
{
    EXPECT_EQ(asciiLowercased("Content-TYPE: Text/HTML"), "content-type: text/html");
    // Other bytes stay, so a non-ASCII letter keeps its case and ill-formed bytes are kept.
    EXPECT_EQ(asciiLowercased("\xC3\x89" "A\xFF"), "\xC3\x89" "a\xFF");
}

TEST(ASCIIText, CaselessPrefixComparesWithALowercasePrefix)
{
    // Only the text may have capitals; the prefix is passed in lower case.
    EXPECT_TRUE(startsWithASCIICaseless("HTTPS://example.com", "https://"));
    EXPECT_TRUE(startsWithASCIICaseless("type=text/plain", "type="));
    // A text shorter than the prefix is no match, though all its bytes agree.
    EXPECT_FALSE(startsWithASCIICaseless("http", "https://"));
    EXPECT_FALSE(startsWithASCIICaseless("ftp://x", "file://"));
    EXPECT_TRUE(startsWithASCIICaseless("anything", ""));
}

TEST(ASCIIText, TrimsOnlyTheGivenBytes)
{
    EXPECT_EQ(trimmedASCII(" \t value \r\n", " \t\r\n"), "value");
    // Vertical tab is not in the given set, so it stays.
    EXPECT_EQ(trimmedASCII("\vvalue\v", " \t"), "\vvalue\v");
    EXPECT_EQ(trimmedASCII(" . name . ", " ."), "name");
    EXPECT_EQ(trimmedASCII("   ", " "), "");
    EXPECT_EQ(trimmedASCII("", " "), "");
}

}  // namespace
}  // namespace vellumbry
