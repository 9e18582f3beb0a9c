/*
 * Compares a collection folder with the FileStamps kept from earlier reads and writes. A file is
 * read under a size limit and turned into a stamp by stampOf, on which the checks for one file,
 * for the whole folder and for one path all rest. The stamps passed in are only read here, so
 * recording a new state is left to the caller.
 */
#include "storage/ChangesOnDisk.h"

#include "storage/CollectionError.h"
#include "storage/CollectionFiles.h"

#include <algorithm>
#include <chrono>

namespace vellumbry::CollectionFiles {

namespace fs = std::filesystem;

std::size_t readLimit(const std::string& relative)
{
    // Only the top-level path matches: "sub/opencollection.yml" gets the item limit.
    return relative == "opencollection.yml" ? maxRootFileSize : maxItemFileSize;
}

FileRead readForComparison(const Path& folder, const std::string& relative)
{
    return readRegularFile(folder / relative, readLimit(relative));
}

std::optional<FileStamp> stampOf(const FileRead& read)
{
    if (!read.identity)
        return std::nullopt;
    // Without contents, as for a file over the limit, the stamp has an identity but no digest.
    return read.contents ? FileStamp::of(*read.contents, *read.identity) : FileStamp { *read.identity, std::nullopt };
}

void refuseChanged(const std::string& relative, const FileRead& current, const FileStamps& stamps)
{
    const FileStamp* known = stamps.find(relative);
    const std::optional<FileStamp> now = stampOf(current);
    // No file now is a deletion if a stamp exists; if none does, the caller is free to create the
    // file.
    if (!now) {
        if (known)
            throw CollectionError::deletedOnDisk(relative);
        return;
    }
    if (!known || !known->sameContent(*now))
        throw CollectionError::changedOnDisk(relative);
}

bool mayHaveChanged(const Path& folder, const FileStamps& stamps)
{
    // Comparing names finds added files, which the loop over stamped files below cannot see.
    for (const auto& [directory, names] : stamps.directories()) {
        if (visibleNames(under(folder, directory)) != names)
            return true;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t recently
        = std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::seconds(2)).count();
    for (const auto& [relative, stamp] : stamps.files()) {
        const std::optional<FileIdentity> seen = fileIdentity(folder / relative);
        if (!seen || !(*seen == stamp.identity))
            return true;
        // The file system's clock moves in steps of milliseconds: a file written again within the
        // same step after the app's write keeps its time, so only its bytes tell.
        if (std::max(stamp.identity.modified, stamp.identity.changed) >= recently && stamp.digest) {
            const std::optional<FileStamp> read = stampOf(readForComparison(folder, relative));
            if (!read || !read->sameContent(stamp))
                return true;
        }
    }
    return false;
}

bool isUnchanged(const Path& folder, const std::string& relative, const FileStamps& stamps)
{
    FileStamps now;
    for (const auto& [path, stamp] : stamps.files()) {
        // The added slash keeps siblings apart: "auth" takes in "auth/login.yml" but not
        // "auth2/login.yml".
        if (path != relative && !path.starts_with(relative + "/"))
            continue;
        // A file that has gone is left out of `now`, so the final comparison sees it missing.
        if (const std::optional<FileStamp> read = stampOf(readForComparison(folder, path)))
            now.record(path, *read);
    }
    for (const auto& [path, names] : stamps.directories()) {
        if ((path == relative || path.starts_with(relative + "/")) && fs::is_directory(folder / path))
            now.recordDirectory(path, visibleNames(folder / path));
    }
    // A file where the app saw none.
    if (!stamps.find(relative) && !stamps.directories().contains(relative) && pathExists(folder / relative))
        return false;
    return !stamps.differsUnder(relative, now);
}

} // namespace vellumbry::CollectionFiles
