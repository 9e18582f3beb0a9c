/*
 * Checks how byte counts are written for people, in steps of 1024.
 */
#include "base/ByteCount.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(ByteCount, WritesLimitsInBinaryUnits)
{
    // At most one decimal is expected, and none when it would be zero: 102401 / 1024 is about
    // 100.001, written as 100.
    const std::pair<std::uint64_t, std::string> cases[] = {
        { 0, "0 bytes" },
        { 1, "1 byte" },
        { 1023, "1023 bytes" },
        { 1024, "1 KiB" },
        { 1536, "1.5 KiB" },
        { 100 * 1024 + 1, "100 KiB" },
        { 16ULL * 1024 * 1024, "16 MiB" },
        { 256ULL * 1024 * 1024, "256 MiB" },
        { 3ULL * 1024 * 1024 * 1024 / 2, "1.5 GiB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(binaryByteCount(bytes), text) << bytes;
}

} // namespace
} // namespace vellumbry
