#include "TreeReplacement.h"

#include "InstallLocation.h"
#include "UpdateInstallError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace vellumbry::app::TreeReplacement {

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& path)
{
    return "“" + path + "”";
}

// Every regular file under the folder, relative to it; anything else there is refused.
std::set<std::string> filesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto status = entry->symlink_status();
        if (fs::is_directory(status))
            continue;
        const std::string relative = fs::relative(entry->path(), folder).generic_string();
        if (!fs::is_regular_file(status))
            throw UpdateInstallError(
                "The update holds " + quoted(relative) + ", which is neither a file nor a folder.");
        files.insert(relative);
    }
    if (error)
        throw UpdateInstallError("The unpacked update couldn’t be read: " + error.message() + ".");
    return files;
}

// One file put in place, and how to take it back.
struct Placed {
    std::string path;
    bool hadOld = false;
};

class Replacement {
public:
    Replacement(const fs::path& prefix, const fs::path& staged, const fs::path& work)
        : prefix_(prefix)
        , staged_(staged)
        , backup_(work / "old")
    {
    }

    void run()
    {
        checkTree(staged_);
        const std::vector<std::string> newList = InstallLocation::readList(staged_ / InstallLocation::listPath);
        const std::set<std::string> listed(newList.begin(), newList.end());
        const std::vector<std::string> oldList = InstallLocation::readList(prefix_ / InstallLocation::listPath);
        makeFolder(backup_);

        try {
            for (const std::string& file : newList)
                put(file);
        } catch (const UpdateInstallError& error) {
            undo(error.what());
        }
        // Every new file is in: what the new tree no longer holds goes with the old files.
        for (const std::string& file : oldList) {
            if (listed.count(file) == 0)
                drop(file);
        }
    }

private:
    // Makes the folder and its missing parents, remembering each one made.
    void makeFolder(const fs::path& folder)
    {
        if (fs::is_directory(fs::symlink_status(folder)))
            return;
        makeFolder(folder.parent_path());
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            fail(folder, errno);
        made_.push_back(folder);
    }

    [[noreturn]] void fail(const fs::path& path, int error) const
    {
        throw UpdateInstallError(
            "The update couldn’t replace " + quoted(shown(path)) + ": " + std::strerror(error) + ".");
    }

    std::string shown(const fs::path& path) const
    {
        const auto relative = path.lexically_relative(prefix_);
        return relative.empty() || relative.native().starts_with("..") ? path.string() : relative.generic_string();
    }

    void put(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = backup_ / file;
        makeFolder(target.parent_path());
        std::error_code error;
        const auto status = fs::symlink_status(target, error);
        const bool hadOld = fs::exists(status);
        // Only a file is replaced: a folder there is someone's, and stays.
        if (hadOld && !fs::is_regular_file(status) && !fs::is_symlink(status))
            fail(target, fs::is_directory(status) ? EISDIR : EEXIST);
        if (hadOld) {
            makeFolder(kept.parent_path());
            // A second name keeps the old file while the path goes on naming it; moving it aside
            // is the fallback where the file system has no hard links.
            if (::link(target.c_str(), kept.c_str()) != 0) {
                if (::rename(target.c_str(), kept.c_str()) != 0)
                    fail(target, errno);
            }
        }
        if (::rename((staged_ / file).c_str(), target.c_str()) != 0) {
            const int failure = errno;
            if (hadOld)
                ::rename(kept.c_str(), target.c_str());
            fail(target, failure);
        }
        placed_.push_back({ file, hadOld });
    }

    [[noreturn]] void undo(const std::string& why)
    {
        bool whole = true;
        for (auto step = placed_.rbegin(); step != placed_.rend(); ++step) {
            const fs::path target = prefix_ / step->path;
            const bool back = step->hadOld ? ::rename((backup_ / step->path).c_str(), target.c_str()) == 0
                                           : ::unlink(target.c_str()) == 0;
            whole = whole && back;
        }
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
            ::rmdir(folder->c_str());
        keepsOldFiles_ = !whole;
        if (whole)
            throw UpdateInstallError(why);
        throw UpdateInstallError(why.substr(0, why.size() - 1)
            + ", and some old files couldn’t be put back; they are in " + quoted(backup_.string()) + ".");
    }

    void drop(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = backup_ / file;
        std::error_code error;
        const auto status = fs::symlink_status(target, error);
        if (!fs::is_regular_file(status) && !fs::is_symlink(status))
            return;
        fs::create_directories(kept.parent_path(), error);
        if (::rename(target.c_str(), kept.c_str()) != 0)
            return;
        // Folders the dropped file leaves empty go too, up to the prefix.
        for (fs::path folder = target.parent_path(); folder != prefix_ && folder.native().starts_with(prefix_.native());
             folder = folder.parent_path()) {
            if (::rmdir(folder.c_str()) != 0)
                break;
        }
    }

public:
    // Some old files could not be put back and wait in the work folder.
    bool keepsOldFiles() const { return keepsOldFiles_; }

private:
    fs::path prefix_;
    fs::path staged_;
    fs::path backup_;
    std::vector<Placed> placed_;
    std::vector<fs::path> made_;
    bool keepsOldFiles_ = false;
};

} // namespace

void checkTree(const fs::path& staged)
{
    const std::vector<std::string> list = InstallLocation::readList(staged / InstallLocation::listPath);
    if (list.empty())
        throw UpdateInstallError("The update’s archive isn’t a Vellumbry install tree.");
    if (filesUnder(staged) != std::set<std::string>(list.begin(), list.end()))
        throw UpdateInstallError("The update’s archive doesn’t hold exactly the files its list names.");
}

void replace(const fs::path& prefix, const fs::path& staged, const fs::path& work)
{
    Replacement replacement(prefix, staged, work);
    std::error_code ignored;
    try {
        replacement.run();
    } catch (const UpdateInstallError&) {
        if (!replacement.keepsOldFiles()) {
            fs::remove_all(work, ignored);
            fs::remove_all(staged, ignored);
        }
        throw;
    }
    fs::remove_all(work, ignored);
    fs::remove_all(staged, ignored);
}

} // namespace vellumbry::app::TreeReplacement
