#pragma once

#include "base/FileDescriptor.h"

#include <filesystem>
#include <vector>

namespace vellumbry::app {

// The folder an installation works in, "<prefix>/.vellumbry-update-XXXXXX": beside the installed
// tree, on its file system, so that moving files between them is a rename. It holds the download
// unpacked, the old files kept aside and the replacement's journal. Its maker holds a lock on it
// (flock) for as long as it lives, and the system lets go of the lock however the maker ends: a
// folder nobody holds is a leftover of an installation that ended without removing it. Main
// thread or any; one object per folder.
class WorkFolder {
public:
    WorkFolder(WorkFolder&&) noexcept = default;
    WorkFolder& operator=(WorkFolder&&) noexcept = default;

    // Makes a new one in the prefix, held. Throws UpdateInstallError.
    static WorkFolder make(const std::filesystem::path& prefix);
    // The leftovers in the prefix, each held now: only folders named as ours are made, that are
    // folders (not links to one) and this user's, and that no running installation holds.
    static std::vector<WorkFolder> leftovers(const std::filesystem::path& prefix);

    const std::filesystem::path& path() const { return path_; }
    // Removes it and all it holds; false when something stayed.
    bool remove() const;

    static constexpr const char* namePrefix = ".vellumbry-update-";

private:
    WorkFolder(std::filesystem::path path, FileDescriptor lock);

    std::filesystem::path path_;
    // Open on the folder itself, with its flock.
    FileDescriptor lock_;
};

} // namespace vellumbry::app
