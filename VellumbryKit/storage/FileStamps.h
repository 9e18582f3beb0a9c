#pragma once

#include "base/AtomicFile.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vellumbry {

// What the app last read from or wrote to one file of a collection: the file system's identity
// of it, for a cheap look whether anything may have changed, and a digest of its bytes, to tell
// whether something did.
struct FileStamp {
    using Digest = std::array<std::uint8_t, 32>; // SHA-256

    FileIdentity identity;
    // None for a file whose bytes were not read (too large, no regular file, not readable).
    std::optional<Digest> digest;

    static FileStamp of(std::string_view bytes, const FileIdentity& identity);
    // Whether both stand for the same content: equal digests, or where one has none, the same
    // identity. A file only touched, or written again with the same bytes, has the same content.
    bool sameContent(const FileStamp& other) const;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamps of one collection folder's files by relative path, and the visible entries of each
// directory read, as the app last saw them. A write compares the file on disk with its stamp
// first; a re-read of the folder is compared with them to find what changed outside the app.
// A plain value: whoever holds it decides which thread uses it.
class FileStamps {
public:
    // None: the app saw no file at that path.
    const FileStamp* find(const std::string& relative) const;
    // The file is as stamped; its directory lists it.
    void record(const std::string& relative, FileStamp stamp);
    // The file, or the directory with everything in it, is gone as far as the app knows.
    void forget(const std::string& relative);
    // A file, or a directory with everything in it, now goes by another path.
    void move(const std::string& from, const std::string& to);
    // The visible entries (names not starting with ".") of a directory (the empty text: the top).
    void recordDirectory(const std::string& relative, std::set<std::string> names);

    const std::map<std::string, FileStamp>& files() const { return files_; }
    const std::map<std::string, std::set<std::string>>& directories() const { return directories_; }

    // The relative paths of the files whose content differs between the two: changed, added or
    // removed.
    std::set<std::string> differences(const FileStamps& other) const;
    // Whether the file, or any file or listing inside the directory, differs between the two.
    bool differsUnder(const std::string& relative, const FileStamps& other) const;

    // Grows with every change, also across replace(): a copy taken at one version and compared
    // at another is out of date.
    std::uint64_t version() const { return version_; }
    // Takes the other's stamps as its own, counting on from its own version.
    void replace(FileStamps other);

private:
    std::map<std::string, FileStamp> files_;
    std::map<std::string, std::set<std::string>> directories_;
    std::uint64_t version_ = 0;
};

} // namespace vellumbry
