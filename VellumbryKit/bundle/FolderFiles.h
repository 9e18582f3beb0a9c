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

// A file of the server folder open to be read in pieces, for one too big to read whole.
struct MCPBOpenFile {
    std::string relative;
    FileDescriptor file;
    std::uint64_t size = 0;  // when it was opened
    std::uint32_t mode = 0;  // permission bits only (0777)

    // Fills `buffer` with the bytes at `offset`, all `capacity` of them unless `size` ends first.
    // Throws MCPBPackError when the file turns out shorter or longer than `size`: it changed
    // while the bundle was being made.
    std::size_t read(char* buffer, std::size_t capacity, std::uint64_t offset) const;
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
    // Opens the file as readBeneath reads it, with the same checks, to be read in pieces.
    static MCPBOpenFile openBeneathForReading(int root, std::string_view relative);
    // Reads `relative` as readBeneath does when it is a regular file of at most `limit` bytes;
    // nothing when it is missing, unreadable, something else than a regular file, reached
    // through a link out of the folder, or larger.
    static std::optional<std::string> readBeneathIfPossible(
        const std::filesystem::path& folder, std::string_view relative, std::uint64_t limit);

    // Throws the MCPBPackError that says `relative` couldn't be read for the system's `error`.
    [[noreturn]] static void failUnreadable(std::string_view relative, int error);
};

}  // namespace vellumbry
