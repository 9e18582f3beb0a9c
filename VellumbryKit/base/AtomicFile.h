#pragma once

#include <cstddef>
#include <cstdint>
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

// Which file a path named when it was read or written, as the file system tells it: a file
// replaced by another one, or changed in place, has another identity. The change time is in it
// because no program can set it back: a rewrite of the same size whose modification time was
// restored (touch -r, tools that keep timestamps) still differs.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    std::int64_t changed = 0; // the inode's change time, nanoseconds since the epoch
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the file system says of the file a path names now (links followed); none when nothing is
// there.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// A file read whole, or why it was not.
struct FileRead {
    enum class Failure {
        unreadable, // missing, a folder, or the system refused it
        notRegularFile, // a FIFO, a socket or a device, reached directly or through a link
        tooLarge,
        notText, // not valid UTF-8, when text was asked for
    };
    std::optional<std::string> contents;
    Failure failure = Failure::unreadable; // when there are no contents
    std::error_code error; // the system's reason, when unreadable
    // Whenever something stood at the path, also one that was not read.
    std::optional<FileIdentity> identity;
};

// Reads a regular file of at most `limit` bytes (as UTF-8 text when `text`), never waiting on
// what may stand in its place: it is opened without blocking, where a FIFO would wait for a
// writer for ever, and checked with fstat before a byte is read, where /dev/zero never ends.
FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit, bool text = false);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// The content of a regular file as UTF-8 text; nothing when it cannot be read or is not valid
// UTF-8.
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// Whether a file name is one of the temporary files the atomic writes below make beside their
// targets (".<name>.<six letters or digits>.vellumbry-tmp"); a process killed in the middle of a
// write leaves one behind.
bool isAtomicWriteTemporary(std::string_view fileName);

// Throws FileError when the file exists and this process may not write it (its permissions, a
// read-only file system): such a file is never replaced.
void refuseUnwritable(const std::filesystem::path& path);

// Writes through a temporary file beside the target that is flushed to disk and then renamed over
// it, so readers see either the old file whole or the new one whole. On failure the temporary
// file is removed, the old file is left as it was and FileError is thrown. A file this process
// may not write is refused (refuseUnwritable). A file of another owner or group keeps them: the
// new file is given them, and where the system does not allow that, the file is written in place
// (as other desktop editors do), which a crash in the middle could leave cut short. Returns the
// identity of the file written.
FileIdentity writeFileAtomically(const std::filesystem::path& path, std::string_view contents);
// The same, and the new file has exactly these permissions from the moment it exists, whatever
// the old file had: for files only their owner may read.
FileIdentity writeFileAtomically(
    const std::filesystem::path& path, std::string_view contents, std::filesystem::perms permissions);

// Writes only when the file's current content differs, so an unchanged file keeps its bytes and
// its modification time. Returns whether it wrote.
bool writeFileIfChanged(const std::filesystem::path& path, std::string_view contents);

}  // namespace vellumbry
