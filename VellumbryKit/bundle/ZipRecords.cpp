#include "bundle/ZipRecords.h"

namespace vellumbry {

namespace {

// APPNOTE 4.4.3: entries that need ZIP64 records need version 4.5 to be extracted.
constexpr std::uint16_t versionNeeded = 20;
constexpr std::uint16_t versionNeededZip64 = 45;
constexpr std::uint16_t madeByUnix = 0x0300;
constexpr std::uint16_t utf8NamesFlag = 0x0800;
constexpr std::uint32_t sentinel32 = 0xFFFFFFFF;
constexpr std::uint16_t sentinel16 = 0xFFFF;
constexpr std::uint16_t zip64ExtraTag = 0x0001;

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

bool fits32(std::uint64_t value)
{
    return value < sentinel32;
}

// The classic field's value: the value itself, or the sentinel when it lives in a ZIP64 record.
std::uint32_t field32(std::uint64_t value, bool inZip64)
{
    return inZip64 ? sentinel32 : static_cast<std::uint32_t>(value);
}

// APPNOTE 4.5.3: a local header that needs either size in ZIP64 carries both there, and so does
// the central header, so that the two always agree.
bool needsZip64Sizes(const ZipEntryRecord& entry)
{
    return !fits32(entry.size) || !fits32(entry.compressed);
}

}  // namespace

std::string ZipRecords::localHeader(const ZipEntryRecord& entry)
{
    const bool zip64Sizes = needsZip64Sizes(entry);
    std::string header;
    header.reserve(30 + entry.name.size() + (zip64Sizes ? 20 : 0));
    put32(header, 0x04034B50);
    put16(header, zip64Sizes ? versionNeededZip64 : versionNeeded);
    put16(header, utf8NamesFlag);  // no data descriptor: sizes and checksum are known up front
    put16(header, entry.method);
    put16(header, entry.time);
    put16(header, entry.date);
    put32(header, entry.crc);
    put32(header, field32(entry.compressed, zip64Sizes));
    put32(header, field32(entry.size, zip64Sizes));
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, zip64Sizes ? 20 : 0);
    header += entry.name;
    if (zip64Sizes) {
        put16(header, zip64ExtraTag);
        put16(header, 16);
        put64(header, entry.size);
        put64(header, entry.compressed);
    }
    return header;
}

std::string ZipRecords::centralHeader(const ZipEntryRecord& entry)
{
    const bool zip64Sizes = needsZip64Sizes(entry);
    const bool zip64Offset = !fits32(entry.offset);
    const std::uint16_t needed = zip64Sizes || zip64Offset ? versionNeededZip64 : versionNeeded;
    const std::uint16_t zip64Length = (zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0);

    std::string header;
    header.reserve(46 + entry.name.size() + (zip64Length == 0 ? 0 : 4 + zip64Length));
    put32(header, 0x02014B50);
    put16(header, madeByUnix | needed);
    put16(header, needed);
    put16(header, utf8NamesFlag);
    put16(header, entry.method);
    put16(header, entry.time);
    put16(header, entry.date);
    put32(header, entry.crc);
    put32(header, field32(entry.compressed, zip64Sizes));
    put32(header, field32(entry.size, zip64Sizes));
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, zip64Length == 0 ? 0 : 4 + zip64Length);
    put16(header, 0);  // comment length
    put16(header, 0);  // disk number start
    put16(header, 0);  // internal attributes
    // Unix mode in the high half: a regular file with its permission bits only.
    put32(header, ((entry.mode & 0777) | 0100000) << 16);
    put32(header, field32(entry.offset, zip64Offset));
    header += entry.name;
    if (zip64Length != 0) {
        // The values whose classic field holds the sentinel, in the order of APPNOTE 4.5.3.
        put16(header, zip64ExtraTag);
        put16(header, zip64Length);
        if (zip64Sizes) {
            put64(header, entry.size);
            put64(header, entry.compressed);
        }
        if (zip64Offset)
            put64(header, entry.offset);
    }
    return header;
}

std::string ZipRecords::endRecords(std::uint64_t count, std::uint64_t directorySize, std::uint64_t directoryStart)
{
    // A count of exactly 0xFFFF would read as the sentinel, so it goes into ZIP64 as well.
    const bool zip64Count = count >= sentinel16;
    const bool zip64Size = !fits32(directorySize);
    const bool zip64Start = !fits32(directoryStart);
    std::string end;
    if (zip64Count || zip64Size || zip64Start) {
        // APPNOTE 4.3.14: the ZIP64 end of central directory record, right after the directory.
        put32(end, 0x06064B50);
        put64(end, 44);  // the size of the rest of the record
        put16(end, madeByUnix | versionNeededZip64);
        put16(end, versionNeededZip64);
        put32(end, 0);  // this disk
        put32(end, 0);  // the disk where the central directory starts
        put64(end, count);
        put64(end, count);
        put64(end, directorySize);
        put64(end, directoryStart);
        // APPNOTE 4.3.15: its locator.
        put32(end, 0x07064B50);
        put32(end, 0);  // the disk of the ZIP64 end record
        put64(end, directoryStart + directorySize);
        put32(end, 1);  // disks in all
    }
    // APPNOTE 4.3.16: the classic end of central directory record, always last.
    const auto count16 = zip64Count ? sentinel16 : static_cast<std::uint16_t>(count);
    put32(end, 0x06054B50);
    put16(end, 0);  // this disk
    put16(end, 0);  // the disk where the central directory starts
    put16(end, count16);
    put16(end, count16);
    put32(end, field32(directorySize, zip64Size));
    put32(end, field32(directoryStart, zip64Start));
    put16(end, 0);  // comment length
    return end;
}

}  // namespace vellumbry
