/*
 * Checks the bytes ZipRecords produces for local headers, central headers and end records, without
 * writing an archive to disk. Each test walks a table of values around the 16-bit and 32-bit
 * limits, builds the record as a string and reads its fields back at fixed offsets through a small
 * little-endian reader. Since no data has to exist behind the numbers, sizes and offsets of many
 * gigabytes cost nothing here. ZIP64 parts are checked both for being there when a value needs
 * them and for being absent otherwise.
 */
#include "bundle/ZipRecords.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vellumbry {
namespace {

// Walks from the highest byte down, because ZIP stores numbers with the low byte first: 50 4B 03
// 04 reads as 0x04034B50. The bounds-checked at() throws on a record that is too short, so the
// test fails instead of reading past its end.
std::uint64_t read(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

constexpr std::uint64_t fourGB = std::uint64_t { 1 } << 32;

// Takes the uncompressed size first, while the record's initialiser lists the compressed size
// first; swapping the two here would upset every expectation below. The name is 7 bytes long,
// which the fixed offsets after it (30 + 7, 46 + 7) rely on.
ZipEntryRecord record(std::uint64_t size, std::uint64_t compressed, std::uint64_t offset)
{
    return ZipEntryRecord { "a/b.bin", 8, 0x6DAF, 0x58B1, 0x12345678, compressed, size, 0644, offset };
}

// Which values of one entry leave their classic field for the ZIP64 extra field, and what the
// two headers then hold. A value of exactly 0xFFFFFFFF is the sentinel itself, so it moves too.
TEST(ZipRecords, EntryValuesThatDoNotFitTheirFieldMoveIntoTheZIP64ExtraField)
{
    struct Case {
        const char* what;
        ZipEntryRecord entry;
        bool localZip64;  // both sizes in the local header's extra field
        std::vector<std::uint64_t> centralExtra;  // the central header's ZIP64 values, in order
    };
    // 0xFFFFFFFE is the largest value that still stays in a classic field. The offset cases leave
    // localZip64 false, since a local header holds no offset to move.
    const Case cases[] = {
        { "classic", record(100, 60, 0xFFFFFFFE), false, {} },
        { "size of 4 GB", record(fourGB, 1000, 0), true, { fourGB, 1000 } },
        { "size at the sentinel", record(0xFFFFFFFF, 0xFFFFFFFF, 0), true, { 0xFFFFFFFF, 0xFFFFFFFF } },
        { "offset at the sentinel", record(1, 1, 0xFFFFFFFF), false, { 0xFFFFFFFF } },
        { "offset past 4 GB", record(1, 1, 5 * fourGB), false, { 5 * fourGB } },
        { "all three", record(3 * fourGB, 2 * fourGB, 7 * fourGB), true, { 3 * fourGB, 2 * fourGB, 7 * fourGB } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipEntryRecord& e = c.entry;

        const std::string local = ZipRecords::localHeader(e);
        ASSERT_EQ(read(local, 0, 4), 0x04034B50u);
        // 45 is the format version that brings ZIP64, 20 the one for plain deflate.
        EXPECT_EQ(read(local, 4, 2), c.localZip64 ? 45u : 20u);
        EXPECT_EQ(read(local, 6, 2), 0x0800u);
        EXPECT_EQ(read(local, 14, 4), e.crc);
        // The two sizes move as a pair: with a size of 4 GB, the compressed size of 1000 would
        // fit, yet its classic field holds the sentinel too.
        EXPECT_EQ(read(local, 18, 4), c.localZip64 ? 0xFFFFFFFF : e.compressed);
        EXPECT_EQ(read(local, 22, 4), c.localZip64 ? 0xFFFFFFFF : e.size);
        EXPECT_EQ(local.substr(30, 7), "a/b.bin");
        if (c.localZip64) {
            ASSERT_EQ(read(local, 28, 2), 20u);
            ASSERT_EQ(local.size(), 30u + 7 + 20);
            // The extra field starts right after the name, at 30 + 7 = 37: a 2-byte id, a 2-byte
            // length of 16, then the uncompressed size before the compressed one.
            EXPECT_EQ(read(local, 37, 2), 0x0001u);
            EXPECT_EQ(read(local, 39, 2), 16u);
            EXPECT_EQ(read(local, 41, 8), e.size);
            EXPECT_EQ(read(local, 49, 8), e.compressed);
        } else {
            EXPECT_EQ(read(local, 28, 2), 0u);
            EXPECT_EQ(local.size(), 30u + 7);
        }

        const std::string central = ZipRecords::centralHeader(e);
        const bool zip64 = !c.centralExtra.empty();
        ASSERT_EQ(read(central, 0, 4), 0x02014B50u);
        // The high byte 3 stands for Unix, the low byte is the version: 0x2D is 45 and 0x14 is 20.
        EXPECT_EQ(read(central, 4, 2), zip64 ? 0x032Du : 0x0314u);
        EXPECT_EQ(read(central, 6, 2), zip64 ? 45u : 20u);
        EXPECT_EQ(read(central, 20, 4), c.localZip64 ? 0xFFFFFFFF : e.compressed);
        EXPECT_EQ(read(central, 24, 4), c.localZip64 ? 0xFFFFFFFF : e.size);
        // The upper 16 bits are the Unix mode: 0x81A4 is octal 100644, a regular file with the
        // given 0644.
        EXPECT_EQ(read(central, 38, 4), 0x81A40000u);
        const bool offsetInZip64 = e.offset >= 0xFFFFFFFF;
        EXPECT_EQ(read(central, 42, 4), offsetInZip64 ? 0xFFFFFFFF : e.offset);
        EXPECT_EQ(central.substr(46, 7), "a/b.bin");
        if (!zip64) {
            EXPECT_EQ(read(central, 30, 2), 0u);
            EXPECT_EQ(central.size(), 46u + 7);
            continue;
        }
        // Four bytes of id and length, then 8 for each moved value: all three values give 4 + 24 =
        // 28, a lone offset gives 12.
        ASSERT_EQ(read(central, 30, 2), 4 + 8 * c.centralExtra.size());
        ASSERT_EQ(central.size(), 46 + 7 + 4 + 8 * c.centralExtra.size());
        EXPECT_EQ(read(central, 53, 2), 0x0001u);
        EXPECT_EQ(read(central, 55, 2), 8 * c.centralExtra.size());
        for (std::size_t i = 0; i < c.centralExtra.size(); ++i)
            EXPECT_EQ(read(central, 57 + 8 * i, 8), c.centralExtra[i]) << i;
    }
}

TEST(ZipRecords, TheEndRecordsGoZIP64WhenTheCountSizeOrStartDoesNotFit)
{
    struct Case {
        std::uint64_t count;
        std::uint64_t size;
        std::uint64_t start;
        bool zip64;
    };
    // The last three kinds of row exceed one limit at a time, so count, size and start are each
    // shown to bring in the ZIP64 records alone.
    const Case cases[] = {
        { 0, 0, 0, false },
        { 65534, 3'000'000, 0xFFFFFFFE, false },
        { 65535, 3'000'000, 10, true },
        { 70002, 4'000'000, 20, true },
        { 3, 0xFFFFFFFF, 30, true },
        { 3, 150, 6 * fourGB, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string end = ZipRecords::endRecords(c.count, c.size, c.start);
        // With ZIP64, a 56-byte end record and a 20-byte locator come first, so the classic record
        // starts at 76 instead of 0.
        const std::size_t classic = c.zip64 ? 56 + 20 : 0;
        ASSERT_EQ(end.size(), classic + 22);
        EXPECT_EQ(read(end, classic, 4), 0x06054B50u);
        const std::uint64_t count16 = c.count >= 0xFFFF ? 0xFFFF : c.count;
        EXPECT_EQ(read(end, classic + 8, 2), count16);
        EXPECT_EQ(read(end, classic + 10, 2), count16);
        EXPECT_EQ(read(end, classic + 12, 4), c.size >= 0xFFFFFFFF ? 0xFFFFFFFF : c.size);
        EXPECT_EQ(read(end, classic + 16, 4), c.start >= 0xFFFFFFFF ? 0xFFFFFFFF : c.start);
        EXPECT_EQ(read(end, classic + 20, 2), 0u);
        if (!c.zip64)
            continue;
        EXPECT_EQ(read(end, 0, 4), 0x06064B50u);
        // The record's own length leaves out its signature and this length field: 56 - 12 = 44.
        EXPECT_EQ(read(end, 4, 8), 44u);
        EXPECT_EQ(read(end, 12, 2), 0x032Du);
        EXPECT_EQ(read(end, 14, 2), 45u);
        EXPECT_EQ(read(end, 24, 8), c.count);
        EXPECT_EQ(read(end, 32, 8), c.count);
        EXPECT_EQ(read(end, 40, 8), c.size);
        EXPECT_EQ(read(end, 48, 8), c.start);
        EXPECT_EQ(read(end, 56, 4), 0x07064B50u);
        EXPECT_EQ(read(end, 60, 4), 0u);
        // The end records follow the central directory directly, so with a start of 6 * fourGB and
        // a size of 150 the locator must hold 6 * fourGB + 150.
        EXPECT_EQ(read(end, 64, 8), c.start + c.size);  // where the ZIP64 end record starts
        EXPECT_EQ(read(end, 72, 4), 1u);
    }
}

}  // namespace
}  // namespace vellumbry
