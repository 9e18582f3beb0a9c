#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// What a replacement of an install tree sets out to do and how far it came, kept in its work
// folder ("journal"), so that a start after a crash in the middle can finish or undo it
// (TreeReplacement). Written whole, and flushed to disk with its folder, before the first file
// moves and once every new file is in.
struct ReplacementJournal {
    enum class Stage {
        replacing, // new files are being put in place
        placed, // every new file is in; the files the new tree no longer has go
    };

    std::string from; // the version that ran when it began
    std::string to; // the version the new tree holds
    Stage stage = Stage::replacing;
    // The new tree's files, in the order they are put in place.
    std::vector<std::string> files;
    // The installed tree's list before: its files the new one doesn't name are dropped.
    std::vector<std::string> oldFiles;
    // The folders made in the prefix for new files, each before those inside it.
    std::vector<std::string> madeFolders;

    static constexpr const char* fileName = "journal";

    // Throws UpdateInstallError when it can't be written to disk.
    void write(const std::filesystem::path& work) const;
    // None when the folder has none. Throws UpdateInstallError when it has one that can't be
    // read whole or names a path out of the tree: nothing of it can be trusted.
    static std::optional<ReplacementJournal> read(const std::filesystem::path& work);

    friend bool operator==(const ReplacementJournal&, const ReplacementJournal&) = default;
};

// Flushes a folder's entries (what was made, renamed or removed in it) to disk. Throws
// UpdateInstallError.
void flushFolder(const std::filesystem::path& folder);

} // namespace vellumbry::app
