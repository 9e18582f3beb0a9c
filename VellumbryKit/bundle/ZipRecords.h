#pragma once

#include <cstdint>
#include <string>

namespace vellumbry {

// What the archive records about one entry, kept from its local header to the central directory.
struct ZipEntryRecord {
    std::string name;  // UTF-8
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint16_t time = 0;  // MS-DOS time
    std::uint16_t date = 0;  // MS-DOS date
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;  // bytes of data in the archive
    std::uint64_t size = 0;  // uncompressed
    std::uint32_t mode = 0;  // POSIX mode; only the permission bits reach the archive
    std::uint64_t offset = 0;  // where the local header starts in the archive

    friend bool operator==(const ZipEntryRecord&, const ZipEntryRecord&) = default;
};

// The byte layouts of the ZIP format's records (PKWARE APPNOTE), little-endian. A value that
// does not fit its classic field goes into a ZIP64 record and the field holds the sentinel
// (all ones); nothing else ever holds the sentinel, so an archive that fits the classic format
// is exactly the classic archive.
namespace ZipRecords {

// APPNOTE 4.3.7: the local file header, name included.
std::string localHeader(const ZipEntryRecord& entry);
// APPNOTE 4.3.12: the entry's central directory header, name included.
std::string centralHeader(const ZipEntryRecord& entry);
// APPNOTE 4.3.14 to 4.3.16: the records after a central directory of `directorySize` bytes
// that starts at `directoryStart` and lists `count` entries.
std::string endRecords(std::uint64_t count, std::uint64_t directorySize, std::uint64_t directoryStart);

}  // namespace ZipRecords

}  // namespace vellumbry
