#pragma once

#include "bundle/MCPBManifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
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
    // The symbolic links left out because they can't be followed (they lead out of the folder,
    // to nothing, or back into a folder that holds them): relative paths, in walk order. The
    // server may need what they point to, so the checks warn about them.
    std::vector<std::string> skippedLinks;

    std::int64_t totalBytes() const;

    friend bool operator==(const MCPBContents&, const MCPBContents&) = default;
};

namespace MCPBPacker {

// Walks the folder depth first, names in byte order. A symbolic link that stays inside the folder
// is packed as the file or folder it points to, under the link's own path; one that leads out
// of the folder, to nothing, or back into a folder that holds it is left out. Nothing outside
// the folder is ever reached. Never fails: a folder that can't be listed contributes nothing.
MCPBContents contents(const std::filesystem::path& folder, MCPBServerType serverType);
// The same walk, given up part way once `stop` is asked for: what it found until then, which the
// caller drops.
MCPBContents contents(const std::filesystem::path& folder, MCPBServerType serverType, std::stop_token stop);

// The patterns of the folder's top-level .mcpbignore: trimmed lines, blank and "#" lines dropped.
std::vector<std::string> ignoreRules(const std::filesystem::path& folder);

// Why a path never goes into a bundle (secrets, credentials, caches, version control, …), or
// nothing. `relative` is "/"-separated. A .pem file is judged by what it holds: keyFileReason.
std::optional<std::string> skipReason(std::string_view relative, bool isDirectory, MCPBServerType serverType);

// Why a .pem file stays out: it holds a private key, or no PEM text at all (so it may be a key
// in another encoding). Nothing for a file of certificates and other public blocks, such as the
// certificate authorities HTTPS clients load (certifi's cacert.pem).
std::optional<std::string> keyFileReason(std::string_view bytes);

// Why a path can't be unpacked safely on every system (it leaves the folder, or holds a
// backslash, a control character or bytes that aren't UTF-8), or nothing.
std::optional<std::string> unsafeNameReason(std::string_view relative);

// Whether the .mcpbignore patterns leave the path out, by gitignore's rules (MCPBIgnoreRules).
bool isIgnored(std::string_view relative, bool isDirectory, const std::vector<std::string>& rules);

}  // namespace MCPBPacker

}  // namespace vellumbry
