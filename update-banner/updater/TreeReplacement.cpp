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

// Where a hard link can't be made, the file is moved instead.
bool hasNoHardLinks(int error)
{
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Whether both paths stand and name one file (two names of it: links not followed).
bool sameFile(const fs::path& one, const fs::path& other)
{
    struct stat first { };
    struct stat second { };
    return ::lstat(one.c_str(), &first) == 0 && ::lstat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// The files of one replacement: in the prefix, kept aside, and new.
class Tree {
public:
    Tree(const fs::path& prefix, const fs::path& work, Step afterEachChange = {})
        : prefix_(prefix)
        , work_(work)
        , kept_(work / "old")
        , staged_(work / "new")
        , afterEachChange_(std::move(afterEachChange))
    {
    }

    void makeFolders(const ReplacementJournal& journal)
    {
        for (const std::string& folder : journal.madeFolders) {
            const fs::path made = prefix_ / folder;
            if (::mkdir(made.c_str(), 0755) == 0)
                changed();
            else if (!(errno == EEXIST && fs::is_directory(made)))
                fail(made, errno);
            touched_.insert(made.parent_path());
        }
    }

    // Keeps the old file aside, then renames the new one over it.
    void put(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = kept_ / file;
        const fs::path staged = staged_ / file;
        // An undo cut short had given the new file back its second name, and had not yet put the
        // old one back: it is in place already.
        if (sameFile(staged, target)) {
            if (::unlink(staged.c_str()) != 0)
                fail(staged, errno);
            changed();
            touched_.insert(staged.parent_path());
            return;
        }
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
            changed();
            touched_.insert(kept.parent_path());
        }
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            const int failure = errno;
            if (moved)
                ::rename(kept.c_str(), target.c_str());
            fail(target, failure);
        }
        changed();
        touched_.insert(target.parent_path());
        touched_.insert(staged.parent_path());
    }

    // Puts the old tree back as the files show how far the replacement came (or an undo before
    // this one); the sentence of what couldn't be put back, or nothing.
    std::string undo(const ReplacementJournal& journal)
    {
        std::vector<std::string> stuck;
        for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) {
            if (!takeBack(*file))
                stuck.push_back(*file);
            touched_.insert((prefix_ / *file).parent_path());
            touched_.insert((staged_ / *file).parent_path());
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
            else
                changed();
            touched_.insert(target.parent_path());
        }
        // Only the folders made for new files, and only where they are empty again.
        for (auto folder = journal.madeFolders.rbegin(); folder != journal.madeFolders.rend(); ++folder) {
            if (::rmdir((prefix_ / *folder).c_str()) == 0)
                changed();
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

    // One new file out of the tree again, and the old one (where the old tree had it) back in
    // its place. Each step leaves the file as a step of put() would have, so that an undo cut
    // short anywhere is undone again, or finished, from what the disk shows: the new file first
    // gets back its name in the staged tree (a second name, so that the path never stands empty),
    // and only then is the old one renamed over it. A file with no name in the staged tree is
    // thus always one that was put in place, never one an earlier undo put back.
    bool takeBack(const std::string& file)
    {
        const fs::path target = prefix_ / file;
        const fs::path kept = kept_ / file;
        const fs::path staged = staged_ / file;
        if (!standing(staged) && standing(target)) {
            std::error_code error;
            fs::create_directories(staged.parent_path(), error);
            if (::link(target.c_str(), staged.c_str()) != 0
                && (!hasNoHardLinks(errno) || ::rename(target.c_str(), staged.c_str()) != 0))
                return false;
            changed();
        }
        if (standing(kept) && !sameFile(kept, target)) {
            // The old file comes back, over the new one where that still stands.
            if (::rename(kept.c_str(), target.c_str()) != 0)
                return false;
            changed();
        } else if (!standing(kept) && sameFile(staged, target)) {
            // A file the old tree lacked goes.
            if (::unlink(target.c_str()) != 0)
                return false;
            changed();
        }
        return true;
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

    // Removes the work folder, its journal first and on disk before the rest: a start that finds
    // it half removed finds no journal either, and takes nothing of it for a tree to mend. Where
    // the journal can't be removed for good, the folder stays, and the next start, finding the
    // tree mended, removes it.
    void discard()
    {
        const fs::path journal = work_ / ReplacementJournal::fileName;
        if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
            qWarning("The journal of an update could not be removed: %s", std::strerror(errno));
            return;
        }
        changed();
        try {
            flushFolder(work_);
        } catch (const UpdateInstallError& error) {
            qWarning("%s", error.what());
            return;
        }
        std::error_code ignored;
        fs::remove_all(work_, ignored);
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
        if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            fs::create_directories(kept.parent_path(), error);
            if (::rename(target.c_str(), kept.c_str()) != 0)
                return;
            changed();
            touched_.insert(target.parent_path());
        } else if (fs::exists(status)) {
            // A folder of someone's: it stays, and so do the folders around it.
            return;
        }
        // Folders the dropped file leaves empty go too, up to the prefix; also where a drop cut
        // short had moved the file already.
        for (fs::path folder = target.parent_path(); folder != prefix_ && folder.native().starts_with(prefix_.native());
             folder = folder.parent_path()) {
            if (::rmdir(folder.c_str()) != 0)
                break;
            changed();
            touched_.insert(folder.parent_path());
        }
    }

    void changed()
    {
        ++changes_;
        if (afterEachChange_)
            afterEachChange_(changes_);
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
    fs::path work_;
    fs::path kept_;
    fs::path staged_;
    std::set<fs::path> touched_;
    Step afterEachChange_;
    std::size_t changes_ = 0;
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
        if (stuck.empty()) {
            tree.discard();
            throw;
        }
        const std::string why = error.what();
        throw UpdateInstallError(why + " " + stuck);
    }
    tree.dropOldFiles(journal);
    tree.discard();
}

std::optional<Mended> mend(
    const fs::path& prefix, const fs::path& work, const std::string& runningVersion, const Step& afterEachChange)
{
    std::optional<ReplacementJournal> journal;
    try {
        journal = ReplacementJournal::read(work);
    } catch (const UpdateInstallError& error) {
        // Only the journal says where the files kept aside belong: they stay where they are.
        return Mended { Mended::Way::unreadable, {},
            std::string(error.what()) + " The files it kept aside wait in " + inQuotes(work.string()) + "." };
    }
    if (!journal)
        return std::nullopt;
    Mended mended { Mended::Way::leftAlone, { journal->from, journal->to }, {} };
    Tree tree(prefix, work, afterEachChange);
    const QString running = QString::fromStdString(runningVersion);
    if (compareVersions(running, QString::fromStdString(journal->to)) == 0) {
        mended.way = Mended::Way::finished;
        mended.problem = tree.finish(*journal);
    } else if (compareVersions(running, QString::fromStdString(journal->from)) == 0) {
        mended.way = Mended::Way::undone;
        mended.problem = tree.undo(*journal);
    }
    if (mended.problem.empty())
        tree.discard();
    return mended;
}

} // namespace vellumbry::app::TreeReplacement
