#pragma once

#include <filesystem>

namespace vellumbry::app {

// Puts an unpacked install tree in place of the installed one, file by file: each old file is
// first kept aside (a hard link, else moved) in `work`, then the new one is renamed over it, so
// every path names a whole file, old or new, at every moment. Only when every new file is in are
// the old ones dropped, with the files of the old list that the new one no longer names. When a
// step fails, everything done is undone in reverse and UpdateInstallError says what failed: the
// installed tree is left as it was. Runs on a worker thread.
namespace TreeReplacement {

// Whether an unpacked archive is an install tree: its list names exactly the files it holds, the
// program and the list among them. Throws UpdateInstallError when it isn't.
void checkTree(const std::filesystem::path& staged);

// `staged` holds the new tree as the archive laid it out; it must be an install tree
// (checkTree). `work` is an empty folder on the prefix's
// file system, removed on success with `staged`.
void replace(
    const std::filesystem::path& prefix, const std::filesystem::path& staged, const std::filesystem::path& work);

} // namespace TreeReplacement

} // namespace vellumbry::app
