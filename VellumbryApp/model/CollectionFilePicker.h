#pragma once

#include "Library.h"
#include "Platform.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vellumbry::app {

// The one chooser of files that a request sends. A collection is shared through Git, so a file
// inside its folder is kept as a path relative to the folder; for a file outside it the user
// chooses between a copy in the collection's "files" folder (a relative path that works for
// everyone) and the file where it is (its absolute path, remembered so that it can be read again).
// Gives the path text to store, or none when the user cancels or the copy fails (after an alert
// that says why). Main thread only; the panels are modal.
std::optional<std::string> pickFileForCollection(
    const std::filesystem::path& collectionFolder, Dialogs& dialogs, Library& library);

// Copies the file into the folder's "files" folder under a free name and gives "files/" and that
// name. Throws FileError, whose what() is the sentence for the user.
std::string copyIntoCollection(const std::filesystem::path& file, const std::filesystem::path& collectionFolder);

} // namespace vellumbry::app
