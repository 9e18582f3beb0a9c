#pragma once

#include "pipeline/HistoryEntry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vellumbry {

// The sends of this computer, newest first, at most `limit` of them, and their file.
struct History {
    static constexpr std::int64_t defaultLimit = 500;

    std::vector<HistoryEntry> entries;
    // A limit below zero keeps no entry.
    std::int64_t limit = defaultLimit;

    History() = default;
    explicit History(std::int64_t limit)
        : limit(limit)
    {
    }

    // Never fails: a missing file gives an empty history. Entries that can't be read are left
    // out and the readable ones kept; whenever anything of the file could not be read, the file
    // is first kept beside itself as "<name>.unreadable<extension>" (" 2", " 3", … when that
    // name holds something else), so the next save loses nothing the user could still recover.
    static History load(const std::filesystem::path& file);
    // Creates the folder, then replaces the file in one step, readable by the user only. Throws
    // the file system's error (FileError, std::filesystem::filesystem_error); the old file then
    // stays as it was.
    void save(const std::filesystem::path& file) const;

    // At the front, then the oldest beyond the limit are dropped.
    void add(HistoryEntry entry);
    void remove(const UUID& id);
    void clear() { entries.clear(); }

    // Trimmed of blanks; an empty search gives every entry. Otherwise the entries whose request
    // name, URL or method contain the text ignoring case, or whose status is exactly the text.
    std::vector<HistoryEntry> matching(std::string_view search) const;
    // The same search without copying an entry: the positions in `entries` of those it finds, in
    // order. A list that searches as the user types reads its rows from these.
    std::vector<std::size_t> matchingPositions(std::string_view search) const;

    // The JSON text of the history file, and a history read back from such text: the readable
    // entries, with `complete` false when anything of the text could not be read.
    std::string fileText() const;
    static History fromFileText(std::string_view bytes, bool& complete);

    friend bool operator==(const History&, const History&) = default;
};

} // namespace vellumbry
