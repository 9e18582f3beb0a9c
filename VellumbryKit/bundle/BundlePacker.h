#pragma once

#include "bundle/FolderContents.h"
#include "bundle/MCPBManifest.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vellumbry {

// What a packed bundle holds.
struct MCPBPackResult {
    std::int64_t files = 0;  // entries: manifest.json, icon.png when given, the folder's files
    std::int64_t bytes = 0;  // their uncompressed sizes added up (not the size of the bundle)

    friend bool operator==(const MCPBPackResult&, const MCPBPackResult&) = default;
};

namespace MCPBPacker {

// Writes the bundle: manifest.json, then icon.png when icon bytes are given, then the folder's
// files as contents() selects them, all with the time `now`. The archive is written to a
// temporary file beside the destination and renamed over it once complete, so a failure leaves
// any old bundle whole and no temporary file behind. Throws ZipWriter::ZipError or MCPBPackError.
// Runs on any thread and shares nothing; it compresses on a few worker threads of its own that
// end before it returns.
MCPBPackResult pack(MCPBManifest manifest, const std::filesystem::path& folder, const std::optional<std::string>& icon,
    const std::filesystem::path& destination, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace MCPBPacker

}  // namespace vellumbry
