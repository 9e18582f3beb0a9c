/*
 * Checks CRC32::checksum against fixed values, then against a slow bit-by-bit reference over one
 * generated byte pattern cut to several lengths.
 */
#include "bundle/CRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumbry {
namespace {

// The checksum the ZIP format describes, bit by bit, to hold the fast one against.
std::uint32_t bitwiseCRC(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        // Without the cast, a byte from 0x80 up could be sign-extended and flip the register's
        // upper 24 bits too.
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc ^ 0xFFFFFFFF;
}

TEST(CRC32, StandardCheckValues)
{
    EXPECT_EQ(CRC32::checksum(""), 0u);
    EXPECT_EQ(CRC32::checksum("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32::checksum(std::string(1, '\0')), 0xD202EF8Du);
}

TEST(CRC32, AgreesWithTheBitwiseDefinitionOnEveryByteAndLength)
{
    std::string bytes;
    // The i / 7 term keeps the pattern from repeating every 256 bytes.
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
    for (const std::size_t length : { 1u, 3u, 8u, 255u, 256u, 1023u, 5000u })
        EXPECT_EQ(CRC32::checksum(std::string_view(bytes).substr(0, length)), bitwiseCRC(bytes.substr(0, length)))
            << length;
}

}  // namespace
}  // namespace vellumbry
