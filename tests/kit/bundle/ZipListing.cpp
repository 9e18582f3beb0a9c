/*
 * Parses a ZIP archive held in memory and throws on inconsistencies instead of tolerating them.
 * Parsing starts from the end record, goes through the ZIP64 record if there is one, and then
 * walks the central directory, checking each entry against its local header. The little-endian
 * readers underneath check their bounds, so a bad offset normally ends in an exception. Contents
 * are extracted on request, once both headers agree.
 */
#include "ZipListing.h"

#include <zlib.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vellumbry::testing {

namespace {

// A classic 32-bit field holding this value says that the real number is in the ZIP64 data.
constexpr std::uint32_t sentinel32 = 0xFFFFFFFF;

// The wider readers are built on this one and share its bounds check. The casts to unsigned char
// matter: a byte such as 0xFF would otherwise be sign-extended and spoil the upper bits.
std::uint32_t read16(const std::string& bytes, std::uint64_t at)
{
    if (at + 2 > bytes.size())
        throw std::runtime_error("truncated archive");
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t read32(const std::string& bytes, std::uint64_t at)
{
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

std::uint64_t read64(const std::string& bytes, std::uint64_t at)
{
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return read32(bytes, at) | std::uint64_t { read32(bytes, at + 4) } << 32;
}

std::string inflateRaw(const std::string& compressed, std::uint64_t size)
{
    std::string out(size, '\0');
    z_stream stream {};
    // Negative window bits select raw deflate, as ZIP stores the stream without a zlib header or
    // trailer.
    if (inflateInit2(&stream, -15) != Z_OK)
        throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The output buffer has exactly the expected size, so a single call must finish the stream.
    // Data that would expand further does not reach Z_STREAM_END, and shorter data fails the
    // total_out check.
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out != size)
        throw std::runtime_error("bad deflate stream");
    return out;
}

// The ZIP64 extra field (APPNOTE 4.5.3) in the extra block at `at`: it holds, in this order,
// the values whose classic fields are the sentinel.
struct Zip64Values {
    bool present = false;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint64_t offset = 0;
};

// The three flags tell which classic fields were sentinels; a value not asked for stays zero.
// Throws if one is needed and no ZIP64 field exists, while a field that is present but not needed
// is still reported through present.
Zip64Values zip64Values(const std::string& archive, std::uint64_t at, std::uint32_t length, bool sizeInIt,
    bool compressedInIt, bool offsetInIt)
{
    Zip64Values values;
    for (std::uint64_t field = at; field + 4 <= at + length;) {
        const std::uint32_t tag = read16(archive, field);
        const std::uint32_t fieldLength = read16(archive, field + 2);
        if (tag == 0x0001) {
            values.present = true;
            std::uint64_t next = field + 4;
            // Reads the next eight bytes and moves on, staying within this field. The values have
            // no labels, so their position depends on the flags: with the offset alone wanted, it
            // is the first value, not the third.
            const auto take = [&] {
                if (next + 8 > field + 4 + fieldLength)
                    throw std::runtime_error("ZIP64 extra field too short");
                const std::uint64_t value = read64(archive, next);
                next += 8;
                return value;
            };
            if (sizeInIt)
                values.size = take();
            if (compressedInIt)
                values.compressed = take();
            if (offsetInIt)
                values.offset = take();
        }
        // Steps over the four header bytes and the body, which also skips fields with other tags.
        field += 4 + fieldLength;
    }
    if ((sizeInIt || compressedInIt || offsetInIt) && !values.present)
        throw std::runtime_error("a sentinel without a ZIP64 extra field");
    return values;
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Takes the archive's bytes and returns its entries in central directory order. Without withData
// the entries' data is left unset, but the headers are checked just the same.
ZipListing listZip(const std::string& archive, bool withData)
{
    if (archive.size() < 22)
        throw std::runtime_error("too short for an end record");
    // The end record is 22 bytes when it has no comment, and it is expected at the very end. An
    // archive with a trailing comment is therefore refused.
    const std::uint64_t end = archive.size() - 22;
    if (read32(archive, end) != 0x06054B50)
        throw std::runtime_error("no end record");
    ZipListing listing;
    listing.classicCount = static_cast<std::uint16_t>(read16(archive, end + 10));
    if (read16(archive, end + 8) != listing.classicCount)
        throw std::runtime_error("entry counts differ");
    std::uint64_t count = listing.classicCount;
    listing.directorySize = read32(archive, end + 12);
    listing.directoryOffset = read32(archive, end + 16);
    // Moves forward to the ZIP64 record if one exists, as the directory must end where the first
    // end record begins.
    std::uint64_t directoryEnd = end;

    // APPNOTE 4.3.15: the ZIP64 end record's locator sits right before the classic end record.
    if (end >= 20 && read32(archive, end - 20) == 0x07064B50) {
        listing.zip64End = true;
        const std::uint64_t record = read64(archive, end - 20 + 8);
        // The record takes 56 bytes and must touch the locator. Its own size field leaves out the
        // first 12 bytes, hence 56 - 12 = 44.
        if (record + 56 != end - 20 || read32(archive, record) != 0x06064B50 || read64(archive, record + 4) != 44)
            throw std::runtime_error("bad ZIP64 end record");
        if (read64(archive, record + 24) != read64(archive, record + 32))
            throw std::runtime_error("ZIP64 entry counts differ");
        // A classic field may hold the sentinel or repeat the ZIP64 value; anything else is a
        // contradiction. A count of 3 beside a ZIP64 count of 3 passes, as does 0xFFFF beside
        // 70000.
        const auto zip64OrClassic = [](std::uint64_t classic, std::uint64_t zip64, std::uint64_t sentinel) {
            if (classic != sentinel && classic != zip64)
                throw std::runtime_error("classic and ZIP64 end records differ");
            return zip64;
        };
        count = zip64OrClassic(count, read64(archive, record + 32), 0xFFFF);
        listing.directorySize = zip64OrClassic(listing.directorySize, read64(archive, record + 40), sentinel32);
        listing.directoryOffset = zip64OrClassic(listing.directoryOffset, read64(archive, record + 48), sentinel32);
        directoryEnd = record;
    } else if (count == 0xFFFF || listing.directorySize == sentinel32 || listing.directoryOffset == sentinel32) {
        throw std::runtime_error("a sentinel in the end record without a ZIP64 end record");
    }
    // Offset and size must lead exactly to the end records, so a gap or an overlap is refused. For
    // example, a directory at 100 with 60 bytes needs its end record at 160.
    if (listing.directoryOffset + listing.directorySize != directoryEnd)
        throw std::runtime_error("central directory does not end at the end records");

    std::uint64_t at = listing.directoryOffset;
    listing.entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (read32(archive, at) != 0x02014B50)
            throw std::runtime_error("bad central header");
        ZipListedEntry entry;
        entry.versionMadeBy = static_cast<std::uint16_t>(read16(archive, at + 4));
        entry.versionNeeded = static_cast<std::uint16_t>(read16(archive, at + 6));
        entry.flags = static_cast<std::uint16_t>(read16(archive, at + 8));
        entry.method = static_cast<std::uint16_t>(read16(archive, at + 10));
        entry.time = static_cast<std::uint16_t>(read16(archive, at + 12));
        entry.date = static_cast<std::uint16_t>(read16(archive, at + 14));
        entry.crc = read32(archive, at + 16);
        entry.compressedSize = read32(archive, at + 20);
        entry.size = read32(archive, at + 24);
        const std::uint32_t nameLength = read16(archive, at + 28);
        const std::uint32_t extra = read16(archive, at + 30);
        const std::uint32_t comment = read16(archive, at + 32);
        entry.externalAttributes = read32(archive, at + 38);
        entry.localHeaderOffset = read32(archive, at + 42);
        entry.name = archive.substr(at + 46, nameLength);
        // This must run before the sentinels are replaced below, because the comparisons look at
        // the classic values.
        const Zip64Values central = zip64Values(archive, at + 46 + nameLength, extra, entry.size == sentinel32,
            entry.compressedSize == sentinel32, entry.localHeaderOffset == sentinel32);
        entry.zip64 = central.present;
        if (entry.size == sentinel32)
            entry.size = central.size;
        if (entry.compressedSize == sentinel32)
            entry.compressedSize = central.compressed;
        if (entry.localHeaderOffset == sentinel32)
            entry.localHeaderOffset = central.offset;
        // The fixed part of a central header is 46 bytes, followed by name, extra block and
        // comment. Counting one of these wrongly would make the next signature check fail.
        at += 46 + nameLength + extra + comment;

        const std::uint64_t local = entry.localHeaderOffset;
        if (read32(archive, local) != 0x04034B50)
            throw std::runtime_error("bad local header");
        entry.localVersionNeeded = static_cast<std::uint16_t>(read16(archive, local + 4));
        entry.localFlags = static_cast<std::uint16_t>(read16(archive, local + 6));
        const std::uint32_t localName = read16(archive, local + 26);
        const std::uint32_t localExtra = read16(archive, local + 28);
        std::uint64_t localCompressed = read32(archive, local + 18);
        std::uint64_t localSize = read32(archive, local + 22);
        if (localCompressed == sentinel32 || localSize == sentinel32) {
            // APPNOTE 4.5.3: a local header's ZIP64 field holds both sizes.
            if (localCompressed != sentinel32 || localSize != sentinel32)
                throw std::runtime_error("a local header with one ZIP64 size only for " + entry.name);
            // A local header has no offset field, so the two sizes alone are requested. Its fixed
            // part is 30 bytes, which puts the extra block right after the name.
            const Zip64Values values = zip64Values(archive, local + 30 + localName, localExtra, true, true, false);
            localCompressed = values.compressed;
            localSize = values.size;
        }
        // The sizes compared here are the resolved ones, so one header may use ZIP64 and the other
        // not. A local header that leaves nonzero sizes to a later data descriptor does not pass.
        if (read16(archive, local + 8) != entry.method || read32(archive, local + 14) != entry.crc
            || localCompressed != entry.compressedSize || localSize != entry.size)
            throw std::runtime_error("local header and central header differ for " + entry.name);
        // compare also takes the length into account, so a local name that is merely a prefix is
        // rejected.
        if (archive.compare(local + 30, localName, entry.name) != 0)
            throw std::runtime_error("local name differs for " + entry.name);
        if (withData) {
            const std::string payload = archive.substr(local + 30 + localName + localExtra, entry.compressedSize);
            // substr shortens its result silently at the end of the archive, so the length has to
            // be checked here.
            if (payload.size() != entry.compressedSize)
                throw std::runtime_error("truncated data");
            // Method 8 is deflate; the bytes of an entry with another method are returned as they
            // are stored.
            entry.data = entry.method == 8 ? inflateRaw(payload, entry.size) : payload;
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace vellumbry::testing
