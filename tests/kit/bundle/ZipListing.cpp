#include "ZipListing.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellumbry::testing {

namespace {

std::uint32_t read16(const std::string& bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw std::runtime_error("truncated archive");
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t read32(const std::string& bytes, std::size_t at)
{
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

std::string inflateRaw(const std::string& compressed, std::size_t size)
{
    std::string out(size, '\0');
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out != size)
        throw std::runtime_error("bad deflate stream");
    return out;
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

ZipListing listZip(const std::string& archive)
{
    if (archive.size() < 22)
        throw std::runtime_error("too short for an end record");
    const std::size_t end = archive.size() - 22;
    if (read32(archive, end) != 0x06054B50)
        throw std::runtime_error("no end record");
    ZipListing listing;
    const std::uint32_t count = read16(archive, end + 10);
    if (read16(archive, end + 8) != count)
        throw std::runtime_error("entry counts differ");
    listing.directorySize = read32(archive, end + 12);
    listing.directoryOffset = read32(archive, end + 16);
    if (listing.directoryOffset + listing.directorySize != end)
        throw std::runtime_error("central directory does not end at the end record");

    std::size_t at = listing.directoryOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (read32(archive, at) != 0x02014B50)
            throw std::runtime_error("bad central header");
        ZipListedEntry entry;
        entry.versionMadeBy = static_cast<std::uint16_t>(read16(archive, at + 4));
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
        at += 46 + nameLength + extra + comment;

        const std::size_t local = entry.localHeaderOffset;
        if (read32(archive, local) != 0x04034B50)
            throw std::runtime_error("bad local header");
        entry.localFlags = static_cast<std::uint16_t>(read16(archive, local + 6));
        if (read16(archive, local + 8) != entry.method || read32(archive, local + 14) != entry.crc
            || read32(archive, local + 18) != entry.compressedSize || read32(archive, local + 22) != entry.size)
            throw std::runtime_error("local header and central header differ for " + entry.name);
        const std::uint32_t localName = read16(archive, local + 26);
        const std::uint32_t localExtra = read16(archive, local + 28);
        if (archive.compare(local + 30, localName, entry.name) != 0)
            throw std::runtime_error("local name differs for " + entry.name);
        const std::string payload = archive.substr(local + 30 + localName + localExtra, entry.compressedSize);
        if (payload.size() != entry.compressedSize)
            throw std::runtime_error("truncated data");
        entry.data = entry.method == 8 ? inflateRaw(payload, entry.size) : payload;
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace vellumbry::testing
