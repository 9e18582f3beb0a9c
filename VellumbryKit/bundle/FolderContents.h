#pragma once

#include "bundle/MCPBManifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// A file that goes into the bundle.
struct MCPBFile {
    std::string path;  // relative to the server folder, "/"-separated
    std::int64_t size = 0;  // 0 when it can't be read
    bool executable = false;  // the current user may execute it

    friend bool operator==(const MCPBFile&, const MCPBFile&) = default;
};

// What a server folder gives the bundle, and what it leaves out and why.
struct MCPBContents {
    std::vector<MCPBFile> files;  // in walk order
    std::vector<std::string> skipped;  // "<relative path>: <reason>", in walk order

    std::int64_t totalBytes() const;

    friend bool operator==(const MCPBContents&, const MCPBContents&) = default;
};

namespace MCPBPacker {

// Walks the folder depth first, names in byte order, never following a symbolic link. Never
// fails: a folder that can't be listed contributes nothing.
MCPBContents contents(const std::filesystem::path& folder, MCPBServerType serverType);

// The patterns of the folder's top-level .mcpbignore: trimmed lines, blank and "#" lines dropped.
std::vector<std::string> ignoreRules(const std::filesystem::path& folder);

// Why a path never goes into a bundle (secrets, credentials, caches, version control, …), or
// nothing. `relative` is "/"-separated.
std::optional<std::string> skipReason(std::string_view relative, bool isDirectory, MCPBServerType serverType);

// Why a path can't be unpacked safely on every system (it leaves the folder, or holds a
// backslash, a control character or bytes that aren't UTF-8), or nothing.
std::optional<std::string> unsafeNameReason(std::string_view relative);

// Whether a .mcpbignore pattern matches: fnmatch without flags, against the whole relative path
// when the pattern holds a "/", else against the last component; "dir/" matches folders only.
bool isIgnored(std::string_view relative, bool isDirectory, const std::vector<std::string>& rules);

}  // namespace MCPBPacker

}  // namespace vellumbry
