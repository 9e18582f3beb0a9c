#include "base/AtomicFile.h"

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

bool isUTF8Text(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t index = 0;
    while (index < size) {
        const unsigned char lead = bytes[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t scalar = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07;
        } else {
            return false;
        }
        if (index + length > size)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[index + k];
            if ((next & 0xC0) != 0x80)
                return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000);
        if (overlong || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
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
    if (!contents || !isUTF8Text(*contents))
        return std::nullopt;
    return contents;
}

void writeFileAtomically(const fs::path& requested, std::string_view contents)
{
    const fs::path path = resolvedTarget(requested);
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
    if (::fchmod(file.get(), modeFor(path)) != 0 || !writeAll(file.get(), contents) || ::fsync(file.get()) != 0)
        fail(lastError());
    if (::close(file.release()) != 0)
        fail(lastError());
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(lastError());

    // The rename itself is durable only once the directory is flushed; a failure here loses nothing.
    const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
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
