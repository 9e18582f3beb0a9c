/*
 * Opens and reads files below a folder so that what is checked is what is read: the path is
 * resolved by openBeneath, and type, size and mode then come from fstat on the open descriptor.
 * openBeneathForReading does both steps; the readBeneath overloads take the whole file from it,
 * while MCPBOpenFile::read takes pieces and holds the file to the size recorded at opening. System
 * errors go through failUnreadable, which needs errno as the failed call left it. The two
 * IfPossible functions turn those errors into an empty optional.
 */
#include "bundle/FolderFiles.h"

#include "base/FileDescriptor.h"
#include "bundle/BundleText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace vellumbry {

namespace {

std::string inQuotes(std::string_view relative)
{
    return "“" + BundleText::displayable(relative) + "”";
}

[[noreturn]] void failChanged(std::string_view relative)
{
    throw MCPBPackError(inQuotes(relative)
        + " changed while the bundle was being made (it isn’t a regular file any more). Check the folder and export again.");
}

// Reads what is left of the file.
std::string readAll(int fd, std::string_view relative, std::uint64_t expected)
{
    std::string bytes;
    // The expected size is only a first guess; the loop ends when read returns 0. With 5000
    // expected, the first read can fill 5000 bytes, the buffer grows to 10000, the next read
    // returns 0 and the string is cut back to 5000. With 0 expected, the buffer starts at 4096.
    bytes.resize(static_cast<std::size_t>(expected));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));  // the file grew since fstat
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            MCPBFolderFiles::failUnreadable(relative, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// Without openat2, each step is opened without following a link, so no link is followed at all.
FileDescriptor openWithoutLinks(int root, const std::string& relative, int flags)
{
    // A duplicate, so that replacing or destroying this descriptor during the walk leaves the
    // caller's root open.
    FileDescriptor directory(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::string_view rest = relative;
    // For "a/b/c.txt" this opens "a", then "b" below it, and leaves "c.txt" in rest for the final
    // open with the caller's flags.
    for (std::size_t slash = rest.find('/'); directory.valid() && slash != std::string_view::npos;
         slash = rest.find('/')) {
        const std::string component(rest.substr(0, slash));
        directory = FileDescriptor(
            ::openat(directory.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        rest.remove_prefix(slash + 1);
    }
    FileDescriptor file = directory.valid()
        ? FileDescriptor(::openat(directory.get(), std::string(rest).c_str(), flags | O_NOFOLLOW))
        : std::move(directory);
    // O_NOFOLLOW reports a link in the last place as ELOOP, which openat2 uses for a loop of
    // links; ENOSYS keeps the two apart.
    if (!file.valid() && errno == ELOOP)
        errno = ENOSYS;  // a link, which can't be followed safely here
    return file;
}

}  // namespace

std::optional<std::string> MCPBFolderFiles::readIfPossible(const std::filesystem::path& path)
{
    // A plain open, so links are followed wherever they lead. O_NONBLOCK keeps a pipe without a
    // writer from stalling the call before the type check.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid())
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    try {
        return readAll(file.get(), path.string(), static_cast<std::uint64_t>(status.st_size));
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable counts as absent for these small files
    }
}

void MCPBFolderFiles::failUnreadable(std::string_view relative, int error)
{
    // These errors mean that the path no longer leads to a regular file below the folder, for
    // example ENOTDIR when a parent is now a file, or ENXIO for a socket. Others, such as EACCES,
    // keep the system's own wording.
    if (error == ELOOP || error == ENOTDIR || error == ENXIO || error == EXDEV || error == ENOSYS)
        failChanged(relative);
    throw MCPBPackError(inQuotes(relative) + " couldn’t be read: " + std::strerror(error) + ".");
}

FileDescriptor MCPBFolderFiles::openBeneath(int root, const std::string& relative, int flags)
{
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return FileDescriptor(static_cast<int>(fd));
        // EAGAIN: a rename raced the check that ".." stays below the folder; asking again is safe.
        if (errno == EAGAIN && attempt < 8)
            continue;
        // ENOSYS comes from a kernel without openat2, EPERM possibly from a sandbox that filters
        // system calls.
        if (errno == ENOSYS || errno == EPERM)
            return openWithoutLinks(root, relative, flags | O_CLOEXEC);
        return FileDescriptor(-1);
    }
}

MCPBFolderFile MCPBFolderFiles::readBeneath(const std::filesystem::path& folder, std::string_view relative)
{
    // The folder itself is the user's choice and may be reached through a link.
    const FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        failUnreadable(relative, errno);
    return readBeneath(root.get(), relative);
}

MCPBFolderFile MCPBFolderFiles::readBeneath(int root, std::string_view relative)
{
    const MCPBOpenFile file = openBeneathForReading(root, relative);
    MCPBFolderFile result;
    // The size is just a hint here: a file that grew or shrank since fstat is taken at its present
    // length, where MCPBOpenFile::read would throw.
    result.bytes = readAll(file.file.get(), relative, file.size);
    result.mode = file.mode;
    return result;
}

MCPBOpenFile MCPBFolderFiles::openBeneathForReading(int root, std::string_view relative)
{
    // O_NONBLOCK: a pipe put in the file's place must not stall the open; it is refused below.
    MCPBOpenFile result { std::string(relative), openBeneath(root, std::string(relative), O_RDONLY | O_NONBLOCK) };
    if (!result.file.valid())
        failUnreadable(relative, errno);
    struct stat status {};
    if (::fstat(result.file.get(), &status) != 0)
        failUnreadable(relative, errno);
    // Opening a folder or a pipe read-only can succeed, so the type has to be tested on the
    // descriptor.
    if (!S_ISREG(status.st_mode))
        failChanged(relative);
    result.size = static_cast<std::uint64_t>(status.st_size);
    // Drops the file type and the setuid, setgid and sticky bits: 0104755 becomes 0755.
    result.mode = static_cast<std::uint32_t>(status.st_mode) & 0777;
    return result;
}

std::optional<std::string> MCPBFolderFiles::readBeneathIfPossible(
    const std::filesystem::path& folder, std::string_view relative, std::uint64_t limit)
{
    const FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return std::nullopt;
    try {
        const MCPBOpenFile file = openBeneathForReading(root.get(), relative);
        // Tested before the buffer is allocated, so a huge file costs no memory; a size equal to
        // the limit is accepted.
        if (file.size > limit)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(file.size), '\0');
        // Throws when the file grew or shrank since it was opened: then it is read next time.
        file.read(bytes.data(), bytes.size(), 0);
        return bytes;
    } catch (const MCPBPackError&) {
        return std::nullopt;
    }
}

std::size_t MCPBOpenFile::read(char* buffer, std::size_t capacity, std::uint64_t offset) const
{
    // Clamps the request to the recorded size: with size 10, offset 6 and capacity 8, 4 bytes
    // remain. An offset at or past the end gives 0 instead of letting the unsigned subtraction
    // wrap.
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, offset < size ? size - offset : 0));
    std::size_t filled = 0;
    while (filled < capacity) {
        const ssize_t got
            = ::pread(file.get(), buffer + filled, capacity - filled, static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            MCPBFolderFiles::failUnreadable(relative, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // The entry's size is in its header already: a file that shrank or grew can't be packed.
    char extra;
    // After the clamp, a short result means that the file ended early. Growth is looked for only
    // by a read that reaches size, with one extra byte: for size 10 read in fours, the read at
    // offset 8 probes offset 10. An empty file is probed at 0.
    if ((filled < capacity && offset + filled < size)
        || (offset + filled >= size && ::pread(file.get(), &extra, 1, static_cast<off_t>(offset + filled)) > 0))
        throw MCPBPackError(inQuotes(relative)
            + " changed while the bundle was being made (its size changed). Check the folder and export again.");
    return filled;
}

}  // namespace vellumbry
