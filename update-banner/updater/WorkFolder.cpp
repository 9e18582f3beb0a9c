#include "WorkFolder.h"

#include "UpdateInstallError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vellumbry::app {

namespace {

// The XXXXXX mkdtemp fills in.
constexpr std::size_t randomLength = 6;

bool isOurName(const std::string& name)
{
    const std::string_view prefix = WorkFolder::namePrefix;
    if (name.size() != prefix.size() + randomLength || !name.starts_with(prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The folder opened without following a link, and locked unless another holds it.
FileDescriptor held(const std::filesystem::path& folder)
{
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid() || ::flock(opened.get(), LOCK_EX | LOCK_NB) != 0)
        return FileDescriptor(-1);
    return opened;
}

} // namespace

WorkFolder::WorkFolder(std::filesystem::path path, FileDescriptor lock)
    : path_(std::move(path))
    , lock_(std::move(lock))
{
}

WorkFolder WorkFolder::make(const std::filesystem::path& prefix)
{
    std::string folder = (prefix / (std::string(namePrefix) + std::string(randomLength, 'X'))).string();
    if (::mkdtemp(folder.data()) == nullptr) {
        const int error = errno;
        throw UpdateInstallError(
            "The update couldn’t be prepared in “" + prefix.string() + "”: " + std::strerror(error) + ".");
    }
    // Between the folder's making and its lock a start of the app could take it for a leftover;
    // but a second start in the same prefix hands over to the first, which is this one.
    FileDescriptor lock = held(folder);
    if (!lock.valid()) {
        const int error = errno;
        ::rmdir(folder.c_str());
        throw UpdateInstallError(
            "The update couldn’t be prepared in “" + prefix.string() + "”: " + std::strerror(error) + ".");
    }
    return WorkFolder(folder, std::move(lock));
}

std::vector<WorkFolder> WorkFolder::leftovers(const std::filesystem::path& prefix)
{
    std::vector<WorkFolder> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(prefix, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!isOurName(entry->path().filename().string()))
            continue;
        struct stat status { };
        if (::lstat(entry->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        FileDescriptor lock = held(entry->path());
        if (lock.valid())
            found.push_back(WorkFolder(entry->path(), std::move(lock)));
    }
    return found;
}

bool WorkFolder::remove() const
{
    // Links inside are removed, never followed.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    return !error;
}

} // namespace vellumbry::app
