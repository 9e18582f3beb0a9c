#include "TreeReplacement.h"

#include "InstallLocation.h"
#include "ReplacementJournal.h"
#include "UpdateInstallError.h"
#include "VersionComparison.h"

#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vellumbry::app::TreeReplacement {

namespace {

namespace fs = std::filesystem;

std::string inQuotes(const std::string& path)
{
    return "“" + path + "”";
}

// Whether anything stands at the path, a link included (not followed).
bool standing(const fs::path& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0;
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
                "The update holds " + inQuotes(relative) + ", which is neither a file nor a folder.");
        files.insert(relative);
    }
    if (error)
        throw UpdateInstallError("The unpacked update couldn’t be read: " + error.message() + ".");
    return files;
}

// The new files in the order they are put in place: the program last, so that until every other
// file is in, the program that starts is the old one.
std::vector<std::string> placementOrder(std::vector<std::string> files)
{
    std::stable_partition(
        files.begin(), files.end(), [](const std::string& file) { return file != InstallLocation::programPath; });
    return files;
}

// The folders the new files need that the prefix lacks, each before those inside it.
std::vector<std::string> foldersToMake(const fs::path& prefix, const std::vector<std::string>& files)
{
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        std::vector<fs::path> ancestors;
        for (fs::path folder = fs::path(file).parent_path(); !folder.empty(); folder = folder.parent_path())
            ancestors.push_back(folder);
        for (auto folder = ancestors.rbegin(); folder != ancestors.rend(); ++folder) {
            const std::string name = folder->generic_string();
            if (!standing(prefix / *folder) && std::find(folders.begin(), folders.end(), name) == folders.end())
                folders.push_back(name);
        }
    }
    return folders;
}

// Where a hard link can't be made, the old file is moved aside instead.
bool hasNoHardLinks(int error)
{
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// The files of one replacement: in the prefix, kept aside, and new.
class Tree {
public:
    Tree(const fs::path& prefix, const fs::path& work)
        : prefix_(prefix)
        , kept_(work / "old")
        , staged_(work / "new")
    {
    }

    void makeFolders(const ReplacementJournal& journal)
    {
        for (const std::string& folder : journal.madeFolders) {
            const fs::path made = prefix_ / folder;
            if (::mkdir(made.c_str(), 0755) != 0 && !(errno == EEXIST && fs::is_directory(made)))
                fail(made, errno);
            touched_.insert(made.parent_path());
        }
    }

    // Keeps the old file aside, then renames the new one over it.
    void put(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = kept_ / file;
        struct stat status { };
        const bool hadOld = ::lstat(target.c_str(), &status) == 0;
        // Only a file is replaced: a folder there is someone's, and stays.
        if (hadOld && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            fail(target, S_ISDIR(status.st_mode) ? EISDIR : EEXIST);
        bool moved = false;
        if (hadOld && !standing(kept)) {
            std::error_code error;
            fs::create_directories(kept.parent_path(), error);
            if (error)
                fail(kept.parent_path(), error.value());
            // A second name keeps the old file while the path goes on naming it; moving it aside
            // is the fallback where the file system has no hard links. Never over a kept file.
            if (::link(target.c_str(), kept.c_str()) != 0) {
                if (!hasNoHardLinks(errno)
                    || ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0)
                    fail(target, errno);
                moved = true;
            }
            touched_.insert(kept.parent_path());
        }
        if (::rename((staged_ / file).c_str(), target.c_str()) != 0) {
            const int failure = errno;
            if (moved)
                ::rename(kept.c_str(), target.c_str());
            fail(target, failure);
        }
        touched_.insert(target.parent_path());
        touched_.insert((staged_ / file).parent_path());
    }

    // Puts the old tree back as the files show how far the replacement came; the sentence of
    // what couldn't be put back, or nothing.
    std::string undo(const ReplacementJournal& journal)
    {
        std::vector<std::string> stuck;
        for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
            const fs::path target = prefix_ / *file;
            const fs::path kept = kept_ / *file;
            bool back = true;
            if (!standing(staged_ / *file)) {
                // It was put in place: the old file comes back, or a file the old tree lacked goes.
                back = standing(kept) ? ::rename(kept.c_str(), target.c_str()) == 0
                                      : ::unlink(target.c_str()) == 0 || errno == ENOENT;
            } else if (standing(kept) && !standing(target)) {
                // Moved aside, and the new one not yet put there.
                back = ::rename(kept.c_str(), target.c_str()) == 0;
            }
            if (!back)
                stuck.push_back(*file);
            touched_.insert(target.parent_path());
        }
        for (const std::string& file : dropped(journal)) {
            const fs::path target = prefix_ / file;
            const fs::path kept = kept_ / file;
            if (standing(target) || !standing(kept))
                continue;
            std::error_code ignored;
            fs::create_directories(target.parent_path(), ignored);
            if (::rename(kept.c_str(), target.c_str()) != 0)
                stuck.push_back(file);
            touched_.insert(target.parent_path());
        }
        // Only the folders made for new files, and only where they are empty again.
        for (auto folder = journal.madeFolders.rbegin(); folder != journal.madeFolders.rend(); ++folder) {
            ::rmdir((prefix_ / *folder).c_str());
            touched_.insert((prefix_ / *folder).parent_path());
        }
        // The old files are back, whether or not the disk has taken it yet: a crash before it
        // has leaves the journal, and the next start undoes again.
        flushQuietly();
        if (stuck.empty())
            return {};
        return "Some old files couldn’t be put back, " + inQuotes(stuck.front()) + " among them; they wait in "
            + inQuotes(kept_.string()) + ".";
    }

    // Puts the new files that are not in yet in place and drops what the new tree no longer has;
    // the sentence of what couldn't be done, or nothing.
    std::string finish(const ReplacementJournal& journal)
    {
        try {
            makeFolders(journal);
            for (const std::string& file : journal.files) {
                if (standing(staged_ / file))
                    put(file);
            }
            flush();
        } catch (const UpdateInstallError& error) {
            return error.what();
        }
        dropOldFiles(journal);
        return {};
    }

    // The old tree's files the new one no longer names go (aside, into the work folder), with the
    // folders they leave empty.
    void dropOldFiles(const ReplacementJournal& journal)
    {
        for (const std::string& file : dropped(journal))
            drop(file);
        // Every new file is in and on disk: a dropped file whose folder the disk hasn't taken yet
        // is one the new version has no use for, and a crash leaves the journal to drop it again.
        flushQuietly();
    }

    // Every folder something was made, renamed or removed in, to disk. Throws UpdateInstallError.
    void flush()
    {
        const std::set<fs::path> folders = std::exchange(touched_, {});
        for (const fs::path& folder : folders) {
            if (fs::is_directory(folder))
                flushFolder(folder);
        }
    }

private:
    [[noreturn]] void fail(const fs::path& path, int error) const
    {
        throw UpdateInstallError(
            "The update couldn’t replace " + inQuotes(shown(path)) + ": " + std::strerror(error) + ".");
    }

    std::string shown(const fs::path& path) const
    {
        const auto relative = path.lexically_relative(prefix_);
        return relative.empty() || relative.native().starts_with("..") ? path.string() : relative.generic_string();
    }

    static std::vector<std::string> dropped(const ReplacementJournal& journal)
    {
        const std::set<std::string> listed(journal.files.begin(), journal.files.end());
        std::vector<std::string> files;
        for (const std::string& file : journal.oldFiles) {
            if (listed.count(file) == 0)
                files.push_back(file);
        }
        return files;
    }

    void drop(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = kept_ / file;
        std::error_code error;
        const auto status = fs::symlink_status(target, error);
        if (!fs::is_regular_file(status) && !fs::is_symlink(status))
            return;
        fs::create_directories(kept.parent_path(), error);
        if (::rename(target.c_str(), kept.c_str()) != 0)
            return;
        touched_.insert(target.parent_path());
        // Folders the dropped file leaves empty go too, up to the prefix.
        for (fs::path folder = target.parent_path(); folder != prefix_ && folder.native().starts_with(prefix_.native());
             folder = folder.parent_path()) {
            if (::rmdir(folder.c_str()) != 0)
                break;
            touched_.insert(folder.parent_path());
        }
    }

    // Where the next steps need nothing more of the disk than that it gets there.
    void flushQuietly()
    {
        try {
            flush();
        } catch (const UpdateInstallError& error) {
            qWarning("%s", error.what());
        }
    }

    fs::path prefix_;
    fs::path kept_;
    fs::path staged_;
    std::set<fs::path> touched_;
};

// The unpacked tree's folders to disk, before the journal counts on them.
void flushTree(const fs::path& folder)
{
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_directory(error) && !entry->is_symlink(error))
            flushFolder(entry->path());
    }
    flushFolder(folder);
}

} // namespace

void checkTree(const fs::path& staged)
{
    const std::vector<std::string> list = InstallLocation::checkedList(staged / InstallLocation::listPath);
    if (filesUnder(staged) != std::set<std::string>(list.begin(), list.end()))
        throw UpdateInstallError("The update’s archive doesn’t hold exactly the files its list names.");
}

void replace(const fs::path& prefix, const fs::path& work, const Versions& versions, const Step& afterEach)
{
    const fs::path staged = work / "new";
    checkTree(staged);
    const auto files = placementOrder(InstallLocation::checkedList(staged / InstallLocation::listPath));
    ReplacementJournal journal { versions.from, versions.to, ReplacementJournal::Stage::replacing, files,
        InstallLocation::readList(prefix / InstallLocation::listPath), foldersToMake(prefix, files) };
    flushTree(staged);
    flushFolder(work);
    journal.write(work);

    Tree tree(prefix, work);
    try {
        tree.makeFolders(journal);
        for (std::size_t index = 0; index < files.size(); ++index) {
            tree.put(files[index]);
            if (afterEach)
                afterEach(index + 1);
        }
        tree.flush();
        journal.stage = ReplacementJournal::Stage::placed;
        journal.write(work);
    } catch (const UpdateInstallError& error) {
        const std::string stuck = tree.undo(journal);
        std::error_code ignored;
        if (stuck.empty()) {
            fs::remove_all(work, ignored);
            throw;
        }
        const std::string why = error.what();
        throw UpdateInstallError(why + " " + stuck);
    }
    tree.dropOldFiles(journal);
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

std::optional<Mended> mend(const fs::path& prefix, const fs::path& work, const std::string& runningVersion)
{
    const auto journal = ReplacementJournal::read(work);
    if (!journal)
        return std::nullopt;
    Mended mended { Mended::Way::leftAlone, { journal->from, journal->to }, {} };
    Tree tree(prefix, work);
    const QString running = QString::fromStdString(runningVersion);
    if (compareVersions(running, QString::fromStdString(journal->to)) == 0) {
        mended.way = Mended::Way::finished;
        mended.problem = tree.finish(*journal);
    } else if (compareVersions(running, QString::fromStdString(journal->from)) == 0) {
        mended.way = Mended::Way::undone;
        mended.problem = tree.undo(*journal);
    }
    if (mended.problem.empty()) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return mended;
}

} // namespace vellumbry::app::TreeReplacement
