#pragma once

#include "base/AtomicFile.h"
#include "storage/CollectionPaths.h"
#include "storage/FileStamps.h"

#include <cstddef>
#include <optional>
#include <string>

// A collection folder's files compared with the stamps of what the app last read and wrote: the
// look whether another program changed something, and the check before a write that it does not
// replace such a change.
namespace vellumbry::CollectionFiles {

// The file at `relative` read for a comparison with its stamp: at most as much as the walk reads
// of such a file, so that a huge file another program put there is not read whole to tell that
// it is not the one the app saw.
FileRead readForComparison(const Path& folder, const std::string& relative);
// The walk's limit for the file at `relative`: the root file's, or an item file's.
std::size_t readLimit(const std::string& relative);

// The stamp of what a read found at a path, for comparing with the one the app kept.
std::optional<FileStamp> stampOf(const FileRead& read);

// Throws when the file is not as the stamps last saw it: another program changed or deleted it,
// or put a file where the app saw none.
void refuseChanged(const std::string& relative, const FileRead& current, const FileStamps& stamps);

// Whether anything stamped may differ on disk now: a look at the directories' entries and at the
// file system's identity of each file (and the bytes of those written in the last moments, whose
// times cannot tell). False only when nothing changed.
bool mayHaveChanged(const Path& folder, const FileStamps& stamps);

// Whether the file at `relative`, or everything stamped in the directory at `relative`, is on
// disk byte for byte as stamped. A path the stamps do not know counts as unchanged while
// nothing is there.
bool isUnchanged(const Path& folder, const std::string& relative, const FileStamps& stamps);

} // namespace vellumbry::CollectionFiles
