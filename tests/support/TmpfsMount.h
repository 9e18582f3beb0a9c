#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace vellumbry::testing {

// A file system of its own for one test: a small tmpfs mounted on a fresh temporary folder and
// unmounted when the value goes, for what differs between one disk and another. Mounting needs
// root, as CI runs; elsewhere `mounted()` is false and `skipReason()` says why.
class TmpfsMount {
public:
    TmpfsMount();
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return skipReason_; }
    // Where the file system starts.
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path() / relative; }

private:
    TempDir folder_;
    bool mounted_ = false;
    std::string skipReason_;
};

} // namespace vellumbry::testing
