#include "base/Trash.h"

#include "base/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vellumbry {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& item, int code)
{
    const std::error_code error(code, std::generic_category());
    throw FileError("Couldn’t move “" + item.filename().string() + "” to the Trash: " + error.message() + ".", error);
}

// The freedesktop Trash format's Path key: the absolute path, percent-encoded as a URL path.
std::string encodedPath(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += c;
            continue;
        }
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

std::string localTimestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

Trash::Trash(fs::path folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock)) { }

Trash Trash::home()
{
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local" / "share";
    else
        data = fs::temp_directory_path();
    return Trash(data / "Trash", [] { return std::chrono::system_clock::now(); });
}

fs::path Trash::moveToTrash(const fs::path& requested) const
{
    std::error_code error;
    const fs::path item = fs::absolute(requested, error).lexically_normal();
    if (error)
        fail(requested, error.value());
    struct stat itemInfo { };
    if (::lstat(item.c_str(), &itemInfo) != 0)
        fail(item, errno);
    const fs::path files = folder_ / "files";
    const fs::path infos = folder_ / "info";
    for (const fs::path& folder : { folder_, files, infos }) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            fail(item, errno);
    }

    // Claim a name by creating its info file exclusively, so two trashings never share one.
    const std::string base = item.filename().string();
    std::string name;
    int infoFile = -1;
    for (int attempt = 1; infoFile < 0; ++attempt) {
        name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const fs::path info = infos / (name + ".trashinfo");
        if (fs::exists(fs::symlink_status(files / name, error)))
            continue;
        infoFile = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (infoFile < 0 && errno != EEXIST)
            fail(item, errno);
    }
    const fs::path info = infos / (name + ".trashinfo");
    const std::string text = "[Trash Info]\nPath=" + encodedPath(item.string())
        + "\nDeletionDate=" + localTimestamp(clock_()) + "\n";
    const bool written = writeAll(infoFile, text) && ::fsync(infoFile) == 0;
    const int writeError = errno;
    ::close(infoFile);
    if (!written) {
        ::unlink(info.c_str());
        fail(item, writeError);
    }
    const fs::path target = files / name;
    if (::rename(item.c_str(), target.c_str()) != 0) {
        // Another file system (EXDEV) included: the item stays where it is, whole.
        const int moveError = errno;
        ::unlink(info.c_str());
        fail(item, moveError);
    }
    return target;
}

}  // namespace vellumbry
