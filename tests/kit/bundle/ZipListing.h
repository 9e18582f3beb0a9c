#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumbry::testing {

// One entry of an archive as its central directory and local header describe it, with the
// data inflated again. A reader of our own for the fields peers don't show.
struct ZipListedEntry {
    std::string name;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t localFlags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t localVersionNeeded = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;  // from the ZIP64 extra field where the classic one says so
    std::uint64_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    bool zip64 = false;  // the central header has a ZIP64 extra field
    std::string data;  // inflated when deflated
};

struct ZipListing {
    std::vector<ZipListedEntry> entries;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    bool zip64End = false;  // a ZIP64 end record and locator precede the classic end record
    std::uint16_t classicCount = 0;  // the classic end record's entry count, 0xFFFF when in ZIP64
};

std::string readWholeFile(const std::filesystem::path& path);
// Throws std::runtime_error when the bytes are not an archive this reader understands. With
// `withData` false the entries' data is neither read nor checked.
ZipListing listZip(const std::string& archive, bool withData = true);

}  // namespace vellumbry::testing
