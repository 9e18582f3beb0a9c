#pragma once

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

    // Reads `relative` ("/"-separated) below `folder` without following a symbolic link at any
    // step, and only when it is a regular file: a file swapped for a link, a pipe or a device
    // after the folder was listed is refused, never read. Throws MCPBPackError.
    static MCPBFolderFile readBeneath(const std::filesystem::path& folder, std::string_view relative);
};

}  // namespace vellumbry
