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
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    std::string data;  // inflated when deflated
};

struct ZipListing {
    std::vector<ZipListedEntry> entries;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
};

std::string readWholeFile(const std::filesystem::path& path);
// Throws std::runtime_error when the bytes are not an archive this reader understands.
ZipListing listZip(const std::string& archive);

}  // namespace vellumbry::testing
