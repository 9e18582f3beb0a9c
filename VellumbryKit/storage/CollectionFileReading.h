#pragma once

#include "base/AtomicFile.h"
#include "model/Tree.h"
#include "storage/CollectionFiles.h"
#include "storage/FileStamps.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading one file of a collection folder: its size limit, its stamp, a byte-order mark, Git's
// conflict markers, and the problem line when it does not read.
namespace vellumbry::CollectionFiles {

// A collection file as text, under its size limit.
FileRead readCollectionFile(const Path& file, std::size_t limit = maxItemFileSize);

// The same for a file of the walk, stamped into the stamps when there are any: also one that is
// no text or too large, so that its change is noticed all the same.
FileRead readStamped(
    const Path& root, const std::string& relative, FileStamps* stamps, std::size_t limit = maxItemFileSize);

// The problem line for a collection file that was not read.
std::string readProblem(const std::string& relative, FileRead::Failure failure, std::size_t limit = maxItemFileSize);

inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// YAML allows a byte-order mark before the text, and some editors on Windows write one; the
// readers start after it, and a file that had one keeps it when it is written.
std::string_view withoutByteOrderMark(std::string_view text);

// The line (from 1) of the first "<<<<<<<" that Git's conflict markers begin with, when the text
// has all three of them in order, each at the start of a line.
std::optional<std::size_t> conflictMarkerLine(std::string_view text);

// A file that Git left with conflict markers is never read as what it holds: either side could be
// lost with the markers.
void refuseConflictMarkers(const std::string& relative, std::string_view text);

// A collection file's text read as YAML. The message of the ParseError it throws is the
// problem line: the file, and where and why it did not read.
Tree parseFile(const std::string& relative, std::string_view text);

// The problem line of a .bru file whose parts the model has no field for: they are read into its
// source, so a conversion keeps them, but nothing here uses them.
std::string unusedProblem(const std::string& path, const std::vector<std::string>& parts);

// A folder or root file's source with the post-response variables of its .bru file, which the
// YAML format keeps as actions in the "request" block.
Tree withActions(Tree source, const Tree& actions);

} // namespace vellumbry::CollectionFiles
