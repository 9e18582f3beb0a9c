#pragma once

#include "bundle/FolderContents.h"
#include "bundle/MCPBManifest.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace vellumbry {

// What a packed bundle holds.
struct MCPBPackResult {
    std::int64_t files = 0;  // entries: manifest.json, icon.png when given, the folder's files
    std::int64_t bytes = 0;  // their uncompressed sizes added up (not the size of the bundle)

    friend bool operator==(const MCPBPackResult&, const MCPBPackResult&) = default;
};

// How far a running pack has come: entries written, of all it will write.
struct MCPBPackProgress {
    std::int64_t written = 0;
    std::int64_t total = 0;

    friend bool operator==(const MCPBPackProgress&, const MCPBPackProgress&) = default;
};

// A pack given up because its caller asked it to stop: nothing was written at the destination.
class MCPBPackCancelled : public std::runtime_error {
public:
    MCPBPackCancelled() : std::runtime_error("The export was cancelled.") { }
};

// How the thread that started a pack follows it and stops it.
struct MCPBPackHooks {
    // Once asked for, the pack writes no further entry (nor the next piece of a big one), removes
    // its temporary file, leaves the destination as it was and throws MCPBPackCancelled. Asked
    // for after the bundle was put in place, it changes nothing: the pack has succeeded.
    std::stop_token stop;
    // Called on the packing thread when the files to pack are known and after each entry.
    std::function<void(const MCPBPackProgress&)> progress;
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

// The same, followed and stoppable through `hooks`; throws MCPBPackCancelled when stopped.
MCPBPackResult pack(MCPBManifest manifest, const std::filesystem::path& folder, const std::optional<std::string>& icon,
    const std::filesystem::path& destination, const MCPBPackHooks& hooks,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace MCPBPacker

}  // namespace vellumbry
