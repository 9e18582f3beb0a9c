#pragma once

#include "base/FileDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumbry {

// A folder file that couldn't be packed; what() is the sentence shown to the user.
class MCPBPackError : public std::runtime_error {
public:
    explicit MCPBPackError(const std::string& message) : std::runtime_error(message) { }
};

// A file of the server folder as the packer reads it.
struct MCPBFolderFile {
    std::string bytes;
    std::uint32_t mode = 0;  // permission bits only (0777)
};

struct MCPBFolderFiles {
    MCPBFolderFiles() = delete;

    // The whole file, or nothing when it is missing or unreadable. For the small files the
    // inspection and the checks look at (package.json, pyproject.toml, .mcpbignore, …).
    static std::optional<std::string> readIfPossible(const std::filesystem::path& path);

    // Opens `relative` ("/"-separated) below the folder open at `root`, following symbolic links
    // only while they stay below it (openat2 with RESOLVE_BENEATH, no /proc magic links). Not
    // valid, with errno set, otherwise: EXDEV for a way out of the folder, ENOENT for a link to
    // nothing, ELOOP for a loop of links, ENOSYS for a link where the system can't follow links
    // safely (no openat2; then no link is followed at all).
    static FileDescriptor openBeneath(int root, const std::string& relative, int flags);

    // Reads `relative` below `folder` through openBeneath, and only when it is a regular file: a
    // file swapped for a pipe, a device or a link out of the folder after the folder was listed
    // is refused, never read. Throws MCPBPackError.
    static MCPBFolderFile readBeneath(const std::filesystem::path& folder, std::string_view relative);
    // The same below the folder open at `root`, for many files of one folder.
    static MCPBFolderFile readBeneath(int root, std::string_view relative);
};

}  // namespace vellumbry
