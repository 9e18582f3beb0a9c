#include "base/Trash.h"

#include "base/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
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

namespace {

// A trash folder as freedesktop.org lays trash out, and what its info files' Path key
// is relative to (empty for the home trash, which keeps absolute paths).
struct TrashFolder {
    fs::path folder;
    fs::path base;
};

// The folder, made when missing (0700), as long as it is a real folder of this user: a link or
// someone else's folder in a place others can write to would hand them what is trashed.
bool isOwnFolder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// The folder the mount holding `directory` starts at: the highest folder above it on the same
// device.
fs::path mountTop(const fs::path& directory, dev_t device)
{
    fs::path top = directory;
    for (fs::path parent = top.parent_path(); parent != top; top = parent, parent = top.parent_path()) {
        struct stat info { };
        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device)
            break;
    }
    return top;
}

// The device of the path, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(fs::path path)
{
    for (;;) {
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0)
            return info.st_dev;
        if (path == path.parent_path())
            return std::nullopt;
        path = path.parent_path();
    }
}

// The trash of another mount (freedesktop.org's "Trash directories"): the
// administrator's $topdir/.Trash with its sticky bit, holding one folder per user, else the
// user's own $topdir/.Trash-$uid. None when neither can be used.
std::optional<TrashFolder> topTrash(const fs::path& top)
{
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    struct stat info { };
    const bool sharedUsable
        = ::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (sharedUsable && isOwnFolder(shared / uid))
        return TrashFolder { shared / uid, top };
    if (isOwnFolder(top / (".Trash-" + uid)))
        return TrashFolder { top / (".Trash-" + uid), top };
    return std::nullopt;
}

} // namespace

fs::path Trash::moveToTrash(const fs::path& requested) const
{
    std::error_code error;
    const fs::path absolute = fs::absolute(requested, error).lexically_normal();
    if (error)
        fail(requested, error.value());
    struct stat itemInfo { };
    if (::lstat(absolute.c_str(), &itemInfo) != 0)
        fail(absolute, errno);
    // Where the item really is: the folder it sits in with its links resolved.
    const fs::path item = fs::canonical(absolute.parent_path(), error) / absolute.filename();
    if (error)
        fail(absolute, error.value());

    TrashFolder trash { folder_, {} };
    if (deviceOf(folder_) != itemInfo.st_dev) {
        // A rename can't leave its file system, and nothing is copied and deleted instead.
        const auto top = topTrash(mountTop(item.parent_path(), itemInfo.st_dev));
        if (!top) {
            throw FileError("Couldn\u2019t move \u201C" + item.filename().string()
                    + "\u201D to the Trash: the disk it is on has no trash Vellumbry can use, so it was left where it "
                      "is.",
                std::make_error_code(std::errc::cross_device_link));
        }
        trash = *top;
    }
    const fs::path files = trash.folder / "files";
    const fs::path infos = trash.folder / "info";
    for (const fs::path& folder : { trash.folder, files, infos }) {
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
    // A trash on another mount keeps paths relative to where the mount starts, so the file
    // manager finds the place again wherever the disk is mounted next.
    const fs::path original = trash.base.empty() ? item : item.lexically_relative(trash.base);
    const std::string text
        = "[Trash Info]\nPath=" + encodedPath(original.string()) + "\nDeletionDate=" + localTimestamp(clock_()) + "\n";
    const bool written = writeAll(infoFile, text) && ::fsync(infoFile) == 0;
    const int writeError = errno;
    ::close(infoFile);
    if (!written) {
        ::unlink(info.c_str());
        fail(item, writeError);
    }
    const fs::path target = files / name;
    if (::rename(item.c_str(), target.c_str()) != 0) {
        const int moveError = errno;
        ::unlink(info.c_str());
        fail(item, moveError);
    }
    return target;
}

}  // namespace vellumbry
