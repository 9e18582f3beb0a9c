#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vellumbry {

// A file that could not be written, moved or listed; what() is the sentence shown to the user.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, std::error_code code) : std::runtime_error(message), code_(code) { }
    std::error_code code() const { return code_; }

private:
    std::error_code code_;
};

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// The content of a file as UTF-8 text; nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// Writes through a temporary file beside the target that is flushed to disk and then renamed over
// it, so readers see either the old file whole or the new one whole. On failure the temporary
// file is removed, the old file is left as it was and FileError is thrown.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents);
// The same, and the new file has exactly these permissions from the moment it exists, whatever
// the old file had: for files only their owner may read.
void writeFileAtomically(
    const std::filesystem::path& path, std::string_view contents, std::filesystem::perms permissions);

// Writes only when the file's current content differs, so an unchanged file keeps its bytes and
// its modification time. Returns whether it wrote.
bool writeFileIfChanged(const std::filesystem::path& path, std::string_view contents);

}  // namespace vellumbry
