#pragma once

#include "base/Trash.h"
#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "storage/ChangesOnDisk.h"
#include "storage/CollectionWalk.h"
#include "storage/FileStamps.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The storage layer between a collection folder and the collection model. It keeps no state:
// every operation takes the collection folder. Identity is by path relative to that folder.
// Refusals throw CollectionError; the file system's failures throw FileError; YAML that does not
// parse throws ParseError.
//
// The files belong to the user and to Git as much as to the app. Given the FileStamps of what the
// app last read and wrote, each write first compares the file on disk with its stamp and, when
// another program changed it, put a file where the app saw none or deleted it, throws
// CollectionError (changedOnDisk, deletedOnDisk) before anything is made or written; after a
// write the stamp is the file written. Without stamps nothing is compared (a new folder).
namespace vellumbry::CollectionFiles {

inline constexpr std::array<std::string_view, 3> rootFileNames { "opencollection.yml", "collection.bru", "bruno.json" };
inline constexpr std::array<std::string_view, 2> folderFileNames { "folder.yml", "folder.bru" };
inline constexpr std::array<std::string_view, 5> reservedFileNames { "opencollection.yml", "collection.bru",
    "bruno.json", "folder.yml", "folder.bru" };
inline constexpr std::array<std::string_view, 3> reservedFolderNames { "node_modules", "environments", ".git" };

// The largest request, folder, environment or .bru file read: such a file is a few kilobytes,
// and this leaves room for large bodies written into it. A larger file is skipped with a
// problem line, like a FIFO or a device under a collection file's name.
inline constexpr std::size_t maxItemFileSize = std::size_t { 16 } * 1024 * 1024;
// The largest root file read; a single-file collection holds every request in it.
inline constexpr std::size_t maxRootFileSize = std::size_t { 64 } * 1024 * 1024;


bool isCollection(const Path& folder);
// Reads the whole folder. A file that cannot be read adds one line to the problems and the rest
// still opens: the file, and where and why it did not read (a file Git left with conflict
// markers: "unresolved merge conflict (<<<<<<< at line 7)"). A byte-order mark before the text is
// read past. With stamps, every file read and every directory listed is stamped into them, also
// when the root file does not read and the load throws.
APICollection load(const Path& folder, FileStamps* stamps = nullptr);

// Items with a seq first, by seq; then by name in the file manager's order.
bool itemOrder(const CollectionItem& a, const CollectionItem& b);
// Whether the root file holds a whole single-file collection (read-only).
bool isBundled(const Path& folder);
// Writes only when the text differs from the file's, atomically. Returns whether it wrote.
bool writeIfChanged(const std::string& text, const Path& file);
// The file a save of `relative` writes. A symbolic link on the way (the file itself, or a folder
// above it) is followed only when its target lies inside the collection folder; otherwise the
// save is refused with CollectionError before anything is made or written.
Path fileToWrite(const Path& folder, const std::string& relative);

// Removes the temporary files that atomic saves left behind when their process was killed: only
// names those saves make, only files older than a minute (another window's save may be under
// way), in the folders a collection keeps its files in. A file that cannot be removed stays.
void removeStaleTemporaryFiles(const Path& folder);

// What a save does with a file that does not read as YAML (conflict markers, say): keep it and
// throw ParseError, or, when the user chose their version over it, replace it.
enum class UnreadableFile { keep, replace };

// A file that had a byte-order mark keeps it.
void saveRequest(const APIRequest& request, const Path& folder, FileStamps* stamps = nullptr,
    UnreadableFile unreadable = UnreadableFile::keep);
void saveFolder(const APIFolder& folder, const Path& collectionFolder, FileStamps* stamps = nullptr);
void saveCollectionFile(const APICollection& collection, const Path& folder, FileStamps* stamps = nullptr);
// The file of the environment with this id, relative to the collection's folder.
std::string environmentFile(const std::string& id);
void saveEnvironment(const APIEnvironment& environment, const Path& folder, FileStamps* stamps = nullptr);
void trashEnvironment(
    const APIEnvironment& environment, const Path& folder, const Trash& trash, FileStamps* stamps = nullptr);
// Writes the environment into the file `id` names under environments/, its file moved there first
// (never over another file; whatever the file holds beyond the app's fields stays). An environment
// the root file lists, or whose file is gone, is written where saveEnvironment writes it. Returns
// the environment with the id it has now.
APIEnvironment moveEnvironment(
    const APIEnvironment& environment, const std::string& id, const Path& folder, FileStamps* stamps = nullptr);

// Calls the action with the item's path (a "request:" or "folder:" prefix dropped) when something
// exists there.
void withExistingFile(std::string_view itemID, const Path& folder, const std::function<void(const Path&)>& action);

// Free names in a directory (relative; the empty text for the top), unique ignoring letter case.
std::string availableRequestFileName(const std::string& name, const std::string& directory, const Path& folder);
std::string availableFolderName(const std::string& name, const std::string& directory, const Path& folder);

// The file moves to the new name's file (never over another file) and only its name changes
// inside; a file this process may not write is not moved.
APIRequest renameRequest(
    const APIRequest& request, const std::string& newName, const Path& folder, FileStamps* stamps = nullptr);
// The folder with its new name and id; the ids of everything inside follow the new directory.
APIFolder renameFolder(
    const APIFolder& folder, const std::string& newName, const Path& collectionFolder, FileStamps* stamps = nullptr);

// Writes every file of a collection into a folder that is not a collection yet.
APICollection save(const APICollection& collection, const Path& target);
// Writes items under a directory with fresh names; returns them with their new ids and seqs.
std::vector<CollectionItem> saveItems(const std::vector<CollectionItem>& items, const std::string& directory,
    const Path& folder, FileStamps* stamps = nullptr);

// What copyOtherFiles did: relative paths of the files it could not copy, and whether it left a
// secrets file behind.
struct CopiedFiles {
    std::size_t copied = 0;
    std::vector<std::string> failed;
    bool leftEnvironmentFile = false;
};
// Copies the files of a read-only collection's folder that are no collection files into the folder
// it was converted into, where its requests and scripts expect them: pictures and documents sent
// as bodies, modules that scripts require, package.json. Left behind: .git and node_modules, the
// .bru files and bruno.json, the files read as the collection's requests, folders and
// environments (the new folder has its own), a .env file (its secrets stay where they are),
// symbolic links and whatever is no plain file, and the new folder itself when it lies inside the
// old one. A file already in the new folder is not replaced. Never throws: what could not be
// copied is listed.
CopiedFiles copyOtherFiles(const APICollection& collection, const Path& from, const Path& to);

}  // namespace vellumbry::CollectionFiles
