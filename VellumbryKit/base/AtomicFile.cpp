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

mode_t modeFor(const fs::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return 0666 & ~currentUmask();
}

}  // namespace

FileRead readRegularFile(const fs::path& path, std::size_t limit, bool text)
{
    using Failure = FileRead::Failure;
    const auto failed = [](Failure failure, int code = 0) {
        return FileRead { std::nullopt, failure, code ? errorOf(code) : std::error_code() };
    };
    // A device is not even opened: opening some of them does something.
    struct stat named { };
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
        return failed(Failure::notRegularFile);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return errno == ENXIO ? failed(Failure::notRegularFile) : failed(Failure::unreadable, errno);
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        return failed(Failure::unreadable, errno);
    if (S_ISDIR(info.st_mode))
        return failed(Failure::unreadable, EISDIR);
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
    return { std::move(contents), Failure::unreadable, {} };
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

void writeWithMode(const fs::path& requested, const fs::path& path, std::string_view contents, mode_t mode)
{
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
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), contents) || ::fdatasync(file.get()) != 0)
        fail(lastError());
    if (::close(file.release()) != 0)
        fail(lastError());
    // The directory is not flushed after the rename: after a crash either the old file or the
    // new one is there, each whole, and saves stay fast enough to follow every edit.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(lastError());
}

}  // namespace

void writeFileAtomically(const fs::path& requested, std::string_view contents)
{
    const fs::path path = resolvedTarget(requested);
    writeWithMode(requested, path, contents, modeFor(path));
}

void writeFileAtomically(const fs::path& requested, std::string_view contents, fs::perms permissions)
{
    writeWithMode(requested, resolvedTarget(requested), contents, static_cast<mode_t>(permissions) & 07777);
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
