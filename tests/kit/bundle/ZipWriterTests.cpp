/*
 * Writes real archives with ZipWriter into temporary folders and checks them in two ways: through
 * the kit's own listZip, which shows raw header fields, and through unzip, zipinfo and Python's
 * zipfile where they are installed. The usual path is to add entries, close the writer, read the
 * file back and compare; the end records are there to read only after close. Other tests cover
 * refused names, failing destinations and DOS times. Inputs come from helpers that give the same
 * bytes on every run, so compression results can be asserted.
 */
#include "bundle/ZipWriter.h"

#include "PeerCommand.h"
#include "ZipListing.h"
#include "bundle/CRC32.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <random>

namespace vellumbry {
namespace {

using testing::listZip;
using testing::readWholeFile;
using Clock = std::chrono::system_clock;

// Builds the instant from local wall-clock parts, as the DOS fields are expected to show local
// time whatever zone the test runs in. The C struct counts years from 1900 and months from 0, and
// -1 for tm_isdst lets mktime work out whether summer time applies.
Clock::time_point localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&parts));
}

// The fixed seed gives the same noise on every run. Such bytes have no repetition for deflate to
// use, so an entry made of them is expected to be stored.
std::string randomBytes(std::size_t count)
{
    std::mt19937 generator(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Near-identical lines, with a number cycling through 0 to 16, compress far below a tenth of their
// size, which the deflate test asserts.
std::string repeatedText(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "module.exports.handler" + std::to_string(i % 17) + " = function () { return 42; };\n";
    return text;
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsTheBareEndRecord)
{
    testing::TempDir dir;
    ZipWriter writer(dir / "empty.zip");
    writer.close();
    const std::string bytes = readWholeFile(dir / "empty.zip");
    // The explicit length of 22 is needed because the literal holds zero bytes; without it the
    // string would end after the 4-byte signature.
    const std::string expected("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    EXPECT_EQ(bytes, expected);
}

TEST(ZipWriter, StoresWhatDoesNotShrinkAndDeflatesWhatDoes)
{
    testing::TempDir dir;
    const std::string text = repeatedText(400);
    // 3000 bytes of noise grow slightly under deflate, so the writer must fall back to method 0
    // and keep the bytes as they are.
    const std::string noise = randomBytes(3000);
    {
        ZipWriter writer(dir / "a.zip");
        const auto now = Clock::now();
        writer.add("empty", "", 0644, now);
        writer.add("noise.bin", noise, 0644, now);
        writer.add("text.js", text, 0644, now);
        writer.add("one", "x", 0644, now);
        writer.close();
    }
    const auto listing = listZip(readWholeFile(dir / "a.zip"));
    ASSERT_EQ(listing.entries.size(), 4u);

    const auto& empty = listing.entries[0];
    EXPECT_EQ(empty.method, 0);
    EXPECT_EQ(empty.crc, 0u);
    EXPECT_EQ(empty.compressedSize, 0u);
    EXPECT_EQ(empty.size, 0u);

    const auto& stored = listing.entries[1];
    EXPECT_EQ(stored.method, 0);
    EXPECT_EQ(stored.compressedSize, noise.size());
    EXPECT_EQ(stored.data, noise);
    EXPECT_EQ(stored.crc, CRC32::checksum(noise));

    const auto& deflated = listing.entries[2];
    EXPECT_EQ(deflated.method, 8);
    EXPECT_LT(deflated.compressedSize, text.size() / 10);
    EXPECT_EQ(deflated.size, text.size());
    EXPECT_EQ(deflated.data, text);
    // The checksum covers the uncompressed text, not the deflated bytes.
    EXPECT_EQ(deflated.crc, CRC32::checksum(text));

    EXPECT_EQ(listing.entries[3].method, 0);  // one byte deflates to more than one byte
    EXPECT_EQ(listing.entries[3].data, "x");
}

TEST(ZipWriter, PreparedEntriesWriteTheSameArchiveAsDirectOnes)
{
    testing::TempDir dir;
    const auto when = localTime(2024, 5, 17, 13, 45, 31);
    // The second "text.js" makes both ways of adding meet a repeated name, and the noise and the
    // empty entry make both meet stored data. One fixed time for all entries keeps the headers
    // comparable byte for byte.
    const std::vector<std::pair<std::string, std::string>> entries = {
        { "text.js", repeatedText(300) }, { "noise.bin", randomBytes(900) }, { "empty", "" }, { "text.js", "again" } };
    {
        ZipWriter direct(dir / "direct.zip");
        for (const auto& [name, data] : entries)
            direct.add(name, data, 0644, when);
        direct.close();
        ZipWriter prepared(dir / "prepared.zip");
        for (const auto& [name, data] : entries) {
            ZipWriter::Entry entry = ZipWriter::prepare(name, data, 0644);
            // A prepared entry reports the size of its input, even when what it holds is deflated.
            EXPECT_EQ(entry.size(), data.size());
            prepared.add(std::move(entry), when);
        }
        prepared.close();
    }
    EXPECT_EQ(readWholeFile(dir / "direct.zip"), readWholeFile(dir / "prepared.zip"));
}

TEST(ZipWriter, TheFirstEntryOfANameWins)
{
    testing::TempDir dir;
    {
        ZipWriter writer(dir / "a.zip");
        writer.add("a.txt", "first", 0644, Clock::now());
        writer.add("a.txt", "second", 0755, Clock::now());
        writer.close();
    }
    const auto listing = listZip(readWholeFile(dir / "a.zip"));
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].data, "first");
    // 0x81A4 is octal 100644, so the first entry's mode is kept along with its data; the 0755 of
    // the second must leave no trace.
    EXPECT_EQ(listing.entries[0].externalAttributes, 0x81A40000u);
}

TEST(ZipWriter, HeadersCarryUnixOriginUTF8FlagAndPermissionBitsOnly)
{
    struct Case {
        std::uint32_t mode;
        std::uint32_t attributes;
    };
    // The upper half of each value is the regular-file type 0100000 joined with the nine
    // permission bits: 0755 gives 0100755, which is 0x81ED.
    const Case cases[] = {
        { 0755, 0x81ED0000 },
        { 0644, 0x81A40000 },
        { 0100644, 0x81A40000 },  // type bits replaced by the regular-file type
        { 0600, 0x8180'0000 },
        { 04755, 0x81ED0000 },  // no set-user-id bit in a bundle
        { 02755 | 01000, 0x81ED0000 },  // nor set-group-id or sticky
    };
    testing::TempDir dir;
    {
        ZipWriter writer(dir / "a.zip");
        // The mode goes into the name, in decimal, to make every name different; a repeated one
        // would be dropped and shift the entries that the loop below matches by index.
        for (const Case& c : cases)
            writer.add("mode-" + std::to_string(c.mode), "#!/bin/sh\n", c.mode, Clock::now());
        writer.add("données/é.txt", "é", 0644, Clock::now());
        writer.close();
    }
    const auto listing = listZip(readWholeFile(dir / "a.zip"));
    ASSERT_EQ(listing.entries.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(listing.entries[i].externalAttributes, cases[i].attributes) << std::oct << cases[i].mode;
    for (const auto& entry : listing.entries) {
        // 3 in the high byte marks Unix as the origin, without which readers would not take the
        // upper attribute bits as a mode. Flag 0x0800 marks the name as UTF-8 and is set for plain
        // ASCII names too, in both headers.
        EXPECT_EQ(entry.versionMadeBy, 0x0314);
        EXPECT_EQ(entry.flags, 0x0800);
        EXPECT_EQ(entry.localFlags, 0x0800);
    }
    EXPECT_EQ(listing.entries.back().name, "données/é.txt");
}

TEST(ZipWriter, DOSDatesClampToTheFormatsYearsAndHalveSeconds)
{
    // The date is (2024 - 1980) << 9 | 5 << 5 | 17 = 0x58B1 and the time 13 << 11 | 45 << 5 | 15 =
    // 0x6DAF. Seconds are stored in steps of two, so 31 becomes 15.
    EXPECT_EQ(ZipWriter::dosDateTime(localTime(2024, 5, 17, 13, 45, 31)), 0x58B1'6DAFu);
    EXPECT_EQ(ZipWriter::dosDateTime(localTime(1980, 1, 1, 0, 0, 0)), 0x0021'0000u);

    // Only the year is clamped, to 1980 and thus to 0; month, day and time of 1975 stay as they
    // were.
    const std::uint32_t early = ZipWriter::dosDateTime(localTime(1975, 3, 9, 8, 7, 6));
    EXPECT_EQ(early >> 16, (0u << 9) | (3u << 5) | 9u);
    EXPECT_EQ(early & 0xFFFF, (8u << 11) | (7u << 5) | 3u);

    // Seven bits hold the year, so 1980 + 127 = 2107 is the last one, and 2150 ends there with its
    // other parts kept.
    const std::uint32_t late = ZipWriter::dosDateTime(localTime(2150, 12, 31, 23, 59, 59));
    EXPECT_EQ(late >> 16, (127u << 9) | (12u << 5) | 31u);
    EXPECT_EQ(late & 0xFFFF, (23u << 11) | (59u << 5) | 29u);
}

// The classic end record counts entries in 16 bits and 0xFFFF means "see the ZIP64 record", so
// from 65,535 entries on the count goes into a ZIP64 end record, and peers read them all.
TEST(ZipWriter, CountsFromTheSentinelOnGoIntoTheZIP64EndRecord)
{
    struct Case {
        std::size_t count;
        bool zip64End;
        std::uint16_t classicCount;
    };
    const Case cases[] = {
        { 65534, false, 65534 },
        { 65535, true, 0xFFFF },
        { 70000, true, 0xFFFF },
    };
    // The peers are optional: without them our own listing still checks every count.
    const bool havePeers = testing::hasProgram("unzip") && testing::hasProgram("python3");
    for (const Case& c : cases) {
        testing::TempDir dir;
        const auto archive = dir / "many.zip";
        {
            ZipWriter writer(archive);
            const auto now = Clock::now();
            // Entries with an even index are empty and those with an odd one hold "x", which
            // settles what Python must print for the last entry.
            for (std::size_t i = 0; i < c.count; ++i)
                writer.add("f/" + std::to_string(i), i % 2 == 0 ? "" : "x", 0644, now);
            // The repeated name must not count: at 65,534 entries, counting it would reach the
            // sentinel and bring in a ZIP64 end record.
            writer.add("f/7", "again", 0644, now);  // a known name is still passed over quietly
            writer.close();
        }
        const auto listing = listZip(readWholeFile(archive));
        EXPECT_EQ(listing.entries.size(), c.count);
        EXPECT_EQ(listing.zip64End, c.zip64End) << c.count;
        EXPECT_EQ(listing.classicCount, c.classicCount) << c.count;
        EXPECT_EQ(listing.entries.back().name, "f/" + std::to_string(c.count - 1));
        // ASSERT stops at the first wrong entry, where EXPECT could print tens of thousands of
        // failures.
        for (const auto& entry : listing.entries)
            ASSERT_FALSE(entry.zip64) << entry.name << ": no entry needs a ZIP64 field";
        if (!havePeers)
            continue;
        const auto unzip = testing::runCommand({ "unzip", "-tq", archive.string() });
        EXPECT_EQ(unzip.exitCode, 0) << c.count << ": " << unzip.output;
        if (c.count != 65535)
            continue;  // Python's reader, slow to start, for the edge case only
        const auto python = testing::runCommand({ "python3", "-c",
            "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(len(z.namelist()), z.read(z.namelist()[-1]))",
            archive.string() });
        // The last index is count - 1: for 65,535 entries it is 65,534, which is even, so that
        // entry is empty and b'' is expected.
        EXPECT_EQ(python.output, std::to_string(c.count) + (c.count % 2 == 0 ? " b'x'\n" : " b''\n")) << c.count;
    }
}

TEST(ZipWriter, ANameLongerThanItsLengthFieldIsRefused)
{
    testing::TempDir dir;
    ZipWriter writer(dir / "a.zip");
    // One byte beyond the limit is 65,536, which a 16-bit length field cannot hold; cut to 16 bits
    // it would read as 0.
    const std::string name(ZipWriter::nameLengthLimit + 1, 'n');
    try {
        writer.add(name, "", 0644, Clock::now());
        FAIL() << "accepted a name of 65,536 bytes";
    } catch (const ZipWriter::ZipError& error) {
        EXPECT_EQ(error.kind(), ZipWriter::ZipError::Kind::nameTooLong);
        // The message has to stay short, so it can't repeat the whole name.
        EXPECT_LT(std::string(error.what()).size(), 200u);
    }
}

TEST(ZipWriter, FailuresToCreateOrWriteTheFileAreReportedWithTheReason)
{
    testing::TempDir dir;
    const auto missing = dir / "no-such-folder" / "a.zip";
    try {
        ZipWriter writer(missing);
        FAIL() << "created a file in a missing folder";
    } catch (const ZipWriter::ZipError& error) {
        EXPECT_EQ(error.kind(), ZipWriter::ZipError::Kind::cantWrite);
        // The message carries the full path, with a typographic apostrophe that must match byte
        // for byte.
        EXPECT_EQ(std::string(error.what()), "Couldn’t write the bundle: " + missing.string());
    }

    // Linux offers /dev/full, a device that opens normally and fails every write with ENOSPC.
    // Other systems lack it, and there the rest of the test is skipped after the missing-folder
    // half has run.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    // Stands outside the try block because opening must succeed; the error is expected from add
    // itself, not put off until close.
    ZipWriter full("/dev/full");
    try {
        full.add("a", "data", 0644, Clock::now());
        FAIL() << "a failed write went unreported";
    } catch (const ZipWriter::ZipError& error) {
        EXPECT_EQ(error.kind(), ZipWriter::ZipError::Kind::cantWrite);
        EXPECT_EQ(error.detail(), std::strerror(ENOSPC));
    }
}

TEST(ZipWriter, ALinkAtTheDestinationIsNotFollowed)
{
    testing::TempDir dir;
    const auto target = dir / "target.txt";
    std::FILE* file = std::fopen(target.c_str(), "w");
    std::fputs("keep", file);
    std::fclose(file);
    std::filesystem::create_symlink(target, dir / "link.zip");
    // The constructor alone must throw. The check after it shows that the file behind the link was
    // not emptied on the way, as opening it for writing in the usual manner would have done.
    EXPECT_THROW(ZipWriter(dir / "link.zip"), ZipWriter::ZipError);
    EXPECT_EQ(readWholeFile(target), "keep");
}

// The archive tools of the system read what we write, with the names, modes, times and sizes
// we gave.
TEST(ZipWriter, UnzipZipinfoAndPythonReadOurArchives)
{
    for (const char* program : { "unzip", "zipinfo", "python3" }) {
        if (!testing::hasProgram(program))
            GTEST_SKIP() << program << " is not installed";
    }
    testing::TempDir dir;
    const auto archive = dir / "peers.zip";
    const std::string text = repeatedText(200);
    const std::string noise = randomBytes(2048);
    {
        ZipWriter writer(archive);
        const auto when = localTime(2024, 5, 17, 13, 45, 31);
        writer.add("manifest.json", "{}\n", 0644, when);
        // The set-user-id bit is given on purpose: zipinfo and Python must both see 100755 for
        // this entry, and 104755 must appear nowhere.
        writer.add("server/run.sh", "#!/bin/sh\necho hi\n", 04755, when);
        writer.add("server/index.js", text, 0644, when);
        writer.add("données/é.bin", noise, 0600, when);
        writer.add("empty", "", 0644, when);
        writer.close();
    }

    const auto unzip = testing::runCommand({ "unzip", "-t", archive.string() });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

    const auto zipinfo = testing::runCommand({ "zipinfo", "-v", archive.string() });
    EXPECT_EQ(zipinfo.exitCode, 0) << zipinfo.output;
    EXPECT_NE(zipinfo.output.find("Unix file attributes (100755 octal):"), std::string::npos) << zipinfo.output;
    EXPECT_NE(zipinfo.output.find("Unix file attributes (100600 octal):"), std::string::npos);
    EXPECT_EQ(zipinfo.output.find("104755"), std::string::npos);
    // The 31 seconds given come back as 30, since the DOS time keeps only even seconds.
    EXPECT_NE(zipinfo.output.find("2024 May 17 13:45:30"), std::string::npos);

    // testzip reads every entry and returns None when all checksums hold. Shifting the attributes
    // right by 16 leaves the Unix mode, and the length of the data read is printed beside the
    // declared size so that the two can be compared.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        t = '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time
        print(i.filename, oct(i.external_attr >> 16), t, i.file_size, i.compress_type, len(z.read(i)), sep='|')
)";
    const auto python = testing::runCommand({ "python3", "-c", script, archive.string() });
    ASSERT_EQ(python.exitCode, 0) << python.output;
    // Fields follow the order of the script's print. Method 8 appears only for the repetitive
    // text; the 3-byte and 18-byte entries and the noise are stored as 0.
    const std::string expected = "manifest.json|0o100644|2024-05-17 13:45:30|3|0|3\n"
                                 "server/run.sh|0o100755|2024-05-17 13:45:30|18|0|18\n"
                                 "server/index.js|0o100644|2024-05-17 13:45:30|"
        + std::to_string(text.size()) + "|8|" + std::to_string(text.size())
        + "\n"
          "données/é.bin|0o100600|2024-05-17 13:45:30|2048|0|2048\n"
          "empty|0o100644|2024-05-17 13:45:30|0|0|0\n";
    EXPECT_EQ(python.output, expected);
}

// An entry of more than 4 GB: its sizes go into ZIP64 fields, and the archive's readers take it.
// Streamed zeros, so it needs neither the memory nor the disk, only a minute or so: run it with
// --gtest_also_run_disabled_tests.
TEST(ZipWriter, DISABLED_AnEntryOfMoreThan4GBHasItsSizesInZIP64)
{
    if (!testing::hasProgram("unzip") || !testing::hasProgram("python3"))
        GTEST_SKIP() << "unzip and python3 are needed";
    // Just past 2^32, so a size cut to 32 bits would read as 12345 and fail the comparison below.
    constexpr std::uint64_t size = (std::uint64_t { 1 } << 32) + 12345;
    testing::TempDir dir;
    const auto archive = dir / "big.zip";
    {
        ZipWriter writer(archive);
        // The callback fills the whole buffer with zeros on each call and returns how many bytes
        // it wrote. It ignores its last argument, since every stretch of this entry looks the
        // same.
        writer.add(ZipWriter::prepareStreamed("zeros.bin", size,
                       [](char* buffer, std::size_t capacity, std::uint64_t) {
                           std::memset(buffer, 0, capacity);
                           return capacity;
                       },
                       0644),
            Clock::now());
        writer.add("after.txt", "after", 0644, Clock::now());
        writer.close();
    }
    // Passing false leaves the entries' data unread; otherwise the reader would inflate more than
    // 4 GB into one string.
    const auto listing = listZip(readWholeFile(archive), false);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_TRUE(listing.entries[0].zip64);
    EXPECT_EQ(listing.entries[0].size, size);
    EXPECT_EQ(listing.entries[0].localVersionNeeded, 45);
    // The zeros deflate to a few megabytes, so the next entry's offset still fits its classic
    // field and its header must stay free of ZIP64.
    EXPECT_FALSE(listing.entries[1].zip64);
    const auto unzip = testing::runCommand({ "unzip", "-tq", archive.string() });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    const auto python = testing::runCommand({ "python3", "-c",
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.getinfo('zeros.bin').file_size, z.read('after.txt'))",
        archive.string() });
    EXPECT_EQ(python.output, std::to_string(size) + " b'after'\n");
}

}  // namespace
}  // namespace vellumbry
