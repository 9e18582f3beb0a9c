#include "base/AtomicFile.h"

#include "base/FileDescriptor.h"
#include "base/UTF8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <utility>

namespace vellumbry {

namespace {

namespace fs = std::filesystem;

std::error_code errorOf(int code)
{
    return { code, std::generic_category() };
}

std::error_code lastError()
{
    return errorOf(errno);
}

[[noreturn]] void throwWriteError(const fs::path& path, std::error_code code)
{
    throw FileError("Couldn’t save “" + path.string() + "”: " + code.message() + ".", code);
}

bool writeAll(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A symbolic link stays a link: the file it points to is the one replaced.
fs::path resolvedTarget(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    const fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

// Read from /proc rather than with umask(2), which would briefly change it for every thread.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

FileIdentity identityOf(const struct stat& info)
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec };
}

mode_t modeFor(const fs::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return 0666 & ~currentUmask();
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const fs::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

FileRead readRegularFile(const fs::path& path, std::size_t limit, bool text)
{
    using Failure = FileRead::Failure;
    std::optional<FileIdentity> identity;
    const auto failed = [&](Failure failure, int code = 0) {
        return FileRead { std::nullopt, failure, code ? errorOf(code) : std::error_code(), identity };
    };
    // A device is not even opened: opening some of them does something.
    struct stat named { };
    if (::stat(path.c_str(), &named) == 0) {
        identity = identityOf(named);
        if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
            return failed(Failure::notRegularFile);
    }
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return errno == ENXIO ? failed(Failure::notRegularFile) : failed(Failure::unreadable, errno);
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        return failed(Failure::unreadable, errno);
    if (S_ISDIR(info.st_mode))
        return failed(Failure::unreadable, EISDIR);
    identity = identityOf(info);
    if (!S_ISREG(info.st_mode))
        return failed(Failure::notRegularFile);
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return failed(Failure::tooLarge);
    std::string contents;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failed(Failure::unreadable, errno);
        }
        if (count == 0)
            break;
        // A file that grows while it is read (or one the system sizes as 0) still stops here.
        if (static_cast<std::size_t>(count) > limit - contents.size())
            return failed(Failure::tooLarge);
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    if (text && !isValidUTF8(contents))
        return failed(Failure::notText);
    return { std::move(contents), Failure::unreadable, {}, identity };
}

std::optional<std::string> readFileBytes(const fs::path& path)
{
    return readRegularFile(path, std::numeric_limits<std::size_t>::max()).contents;
}

std::optional<std::string> readTextFile(const fs::path& path)
{
    return readRegularFile(path, std::numeric_limits<std::size_t>::max(), true).contents;
}

namespace {

constexpr std::string_view temporarySuffix = ".vellumbry-tmp";
constexpr std::size_t temporaryRandomLength = 6; // the XXXXXX of mkostemps

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool isAtomicWriteTemporary(std::string_view fileName)
{
    // "." + at least one character of the target's name + "." + the random part + the suffix.
    if (fileName.size() < 3 + temporaryRandomLength + temporarySuffix.size() || fileName.front() != '.'
        || !fileName.ends_with(temporarySuffix))
        return false;
    fileName.remove_suffix(temporarySuffix.size());
    const std::string_view random = fileName.substr(fileName.size() - temporaryRandomLength);
    fileName.remove_suffix(temporaryRandomLength);
    return fileName.back() == '.' && std::all_of(random.begin(), random.end(), isLetterOrDigit);
}

namespace {

// For a file whose owner or group a new file could not be given: the same inode written over,
// then cut to the new length, so every name and link of it sees the new text.
FileIdentity writeInPlace(const fs::path& requested, const fs::path& path, std::string_view contents)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    struct stat info { };
    if (!file.valid() || !writeAll(file.get(), contents)
        || ::ftruncate(file.get(), static_cast<off_t>(contents.size())) != 0 || ::fdatasync(file.get()) != 0
        || ::fstat(file.get(), &info) != 0)
        throwWriteError(requested, lastError());
    if (::close(file.release()) != 0)
        throwWriteError(requested, lastError());
    return identityOf(info);
}

FileIdentity writeWithMode(const fs::path& requested, const fs::path& path, std::string_view contents, mode_t mode)
{
    struct stat old { };
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing)
        refuseUnwritable(path);
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern
        = (directory / ("." + path.filename().string() + ".XXXXXX" + std::string(temporarySuffix))).string();
    FileDescriptor file(::mkostemps(pattern.data(), static_cast<int>(temporarySuffix.size()), O_CLOEXEC));
    if (!file.valid())
        throwWriteError(requested, lastError());
    const fs::path temporary = pattern;

    auto fail = [&](std::error_code code) {
        ::unlink(temporary.c_str());
        throwWriteError(requested, code);
    };
    struct stat made { };
    if (::fstat(file.get(), &made) != 0)
        fail(lastError());
    // Renaming a new file over the old one would make the file this process's own.
    if (replacing && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
        ::unlink(temporary.c_str());
        return writeInPlace(requested, path, contents);
    }
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), contents) || ::fdatasync(file.get()) != 0)
        fail(lastError());
    // The directory is not flushed after the rename: after a crash either the old file or the
    // new one is there, each whole, and saves stay fast enough to follow every edit.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(lastError());
    // The rename sets the file's change time: the identity is taken after it, from the file
    // written, whatever took its name since.
    struct stat written { };
    if (::fstat(file.get(), &written) != 0 || ::close(file.release()) != 0)
        throwWriteError(requested, lastError());
    return identityOf(written);
}

}  // namespace

void refuseUnwritable(const fs::path& path)
{
    // The effective ids decide, as they do for the write itself.
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0
        || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return;
    const int reason = errno;
    if (reason != EACCES && reason != EPERM && reason != EROFS)
        return;
    throw FileError("\u201C" + path.filename().string() + "\u201D is read-only, so Vellumbry didn\u2019t change it.",
        std::error_code(reason, std::generic_category()));
}

FileIdentity writeFileAtomically(const fs::path& requested, std::string_view contents)
{
    const fs::path path = resolvedTarget(requested);
    return writeWithMode(requested, path, contents, modeFor(path));
}

FileIdentity writeFileAtomically(const fs::path& requested, std::string_view contents, fs::perms permissions)
{
    return writeWithMode(requested, resolvedTarget(requested), contents, static_cast<mode_t>(permissions) & 07777);
}

bool writeFileIfChanged(const fs::path& path, std::string_view contents)
{
    const std::optional<std::string> current = readFileBytes(path);
    if (current && *current == contents)
        return false;
    writeFileAtomically(path, contents);
    return true;
}

}  // namespace vellumbry
