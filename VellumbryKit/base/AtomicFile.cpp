#include "base/AtomicFile.h"

#include "base/UTF8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <utility>

namespace vellumbry {

namespace {

namespace fs = std::filesystem;

std::error_code lastError()
{
    return { errno, std::generic_category() };
}

[[noreturn]] void throwWriteError(const fs::path& path, std::error_code code)
{
    throw FileError("Couldn’t save “" + path.string() + "”: " + code.message() + ".", code);
}

// Closes a descriptor when it goes out of scope; the write path closes it by hand to see errors.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

std::optional<std::string> readFileBytes(const fs::path& path)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    std::string contents;
    if (info.st_size > 0)
        contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

std::optional<std::string> readTextFile(const fs::path& path)
{
    std::optional<std::string> contents = readFileBytes(path);
    if (!contents || !isValidUTF8(*contents))
        return std::nullopt;
    return contents;
}

namespace {

void writeWithMode(const fs::path& requested, const fs::path& path, std::string_view contents, mode_t mode)
{
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.get() < 0)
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
