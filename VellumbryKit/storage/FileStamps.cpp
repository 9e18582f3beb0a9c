/*
 * Keeps the state of a folder in two maps: stamps by file path, and the entry names of directories
 * by directory path, with the top under the empty path. Recording, forgetting and moving update
 * both maps, so that a parent's listing follows its files, while recordDirectory replaces a single
 * listing. Changes raise version_; the comparisons leave both sides as they are and look at
 * content and listings, not at versions.
 */
#include "storage/FileStamps.h"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vellumbry {

namespace {

std::pair<std::string, std::string> split(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos)
        return { std::string(), relative };
    return { relative.substr(0, slash), relative.substr(slash + 1) };
}

// The slash check keeps siblings with a common prefix apart: "ab/c" is not under "a", but "a/c"
// and "a" itself are. The empty path has everything under it.
bool isUnder(const std::string& path, const std::string& relative)
{
    return relative.empty() || path == relative
        || (path.size() > relative.size() && path.starts_with(relative) && path[relative.size()] == '/');
}

// Expects a path for which isUnder(path, from) holds: from "a" to "b", "a/x" becomes "b/x" and "a"
// becomes "b".
std::string rebased(const std::string& path, const std::string& from, const std::string& to)
{
    return to + path.substr(from.size());
}

template <class Map> std::vector<std::string> keysUnder(const Map& map, const std::string& relative)
{
    // Copies of the keys, so that callers can erase or extract entries while they go through the
    // result.
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        if (isUnder(key, relative))
            keys.push_back(key);
    }
    return keys;
}

} // namespace

FileStamp FileStamp::of(std::string_view bytes, const FileIdentity& identity)
{
    Digest digest {};
    unsigned int length = 0;
    // SHA-256 cannot fail on bytes in memory; a failure would leave a digest no file has.
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return { identity, digest };
}

bool FileStamp::sameContent(const FileStamp& other) const
{
    if (digest && other.digest)
        return *digest == *other.digest && identity.size == other.identity.size;
    return identity == other.identity;
}

const FileStamp* FileStamps::find(const std::string& relative) const
{
    const auto found = files_.find(relative);
    return found == files_.end() ? nullptr : &found->second;
}

void FileStamps::record(const std::string& relative, FileStamp stamp)
{
    files_.insert_or_assign(relative, std::move(stamp));
    // Every directory up to the top lists what lies in it, also one made for this file.
    for (std::string path = relative; !path.empty();) {
        auto [directory, name] = split(path);
        auto [listing, made] = directories_.try_emplace(directory);
        listing->second.insert(std::move(name));
        // A listing that was there already ends the climb. In an empty map, "a/b/c.yml" adds
        // "c.yml" to "a/b", "b" to "a" and "a" to the top; a second file in "a/b" stops after its
        // own name.
        if (!made)
            break;
        path = directory;
    }
    ++version_;
}

void FileStamps::forget(const std::string& relative)
{
    for (const std::string& key : keysUnder(files_, relative))
        files_.erase(key);
    for (const std::string& key : keysUnder(directories_, relative))
        directories_.erase(key);
    // The top has no parent to be taken out of. The parent's listing stays even when this was its
    // last name.
    if (!relative.empty()) {
        const auto [directory, name] = split(relative);
        if (const auto listing = directories_.find(directory); listing != directories_.end())
            listing->second.erase(name);
    }
    ++version_;
}

void FileStamps::move(const std::string& from, const std::string& to)
{
    // Everything is taken out under its new key before anything goes back, so forget(from) finds
    // only the name in the old parent left to remove.
    std::map<std::string, FileStamp> files;
    for (const std::string& key : keysUnder(files_, from))
        files.emplace(rebased(key, from, to), std::move(files_.extract(key).mapped()));
    std::map<std::string, std::set<std::string>> directories;
    for (const std::string& key : keysUnder(directories_, from))
        directories.emplace(rebased(key, from, to), std::move(directories_.extract(key).mapped()));
    forget(from);
    // Listings go back before the files, so record() finds them and stops there. It therefore does
    // not reach the new parent of a moved directory, which gets the name below.
    for (auto& [key, names] : directories)
        directories_.insert_or_assign(key, std::move(names));
    for (auto& [key, stamp] : files)
        record(key, std::move(stamp));
    // A moved directory is listed in its new parent, also one that held no file.
    if (!directories.empty() && !to.empty()) {
        const auto [directory, name] = split(to);
        directories_[directory].insert(name);
    }
    ++version_;
}

void FileStamps::recordDirectory(const std::string& relative, std::set<std::string> names)
{
    directories_.insert_or_assign(relative, std::move(names));
    ++version_;
}

std::set<std::string> FileStamps::differences(const FileStamps& other) const
{
    std::set<std::string> changed;
    for (const auto& [path, stamp] : files_) {
        const FileStamp* theirs = other.find(path);
        if (!theirs || !stamp.sameContent(*theirs))
            changed.insert(path);
    }
    // The first pass finds changed files and those only here; this one adds those only in the
    // other.
    for (const auto& [path, stamp] : other.files_) {
        if (!files_.contains(path))
            changed.insert(path);
    }
    return changed;
}

bool FileStamps::differsUnder(const std::string& relative, const FileStamps& other) const
{
    const std::set<std::string> changed = differences(other);
    if (std::any_of(changed.begin(), changed.end(), [&](const std::string& path) { return isUnder(path, relative); }))
        return true;
    // Listings also show what has no stamp, such as an empty directory that was added.
    const auto listings = [&](const FileStamps& stamps) {
        std::map<std::string, std::set<std::string>> under;
        for (const auto& [path, names] : stamps.directories_) {
            if (isUnder(path, relative))
                under.emplace(path, names);
        }
        return under;
    };
    return listings(*this) != listings(other);
}

void FileStamps::replace(FileStamps other)
{
    files_ = std::move(other.files_);
    directories_ = std::move(other.directories_);
    // Ends above both versions: 3 replaced by a state at 7 gives 8.
    version_ = std::max(version_, other.version_) + 1;
}

} // namespace vellumbry
