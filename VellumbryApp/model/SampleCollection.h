#pragma once

#include "model/APICollection.h"

#include <filesystem>
#include <string_view>

// The collection that lets a new user try the app: four requests to public test services,
// written once into the user's documents folder and kept as the user edits it.
namespace vellumbry::app::SampleCollection {

inline constexpr std::string_view folderName = "Vellumbry Sample";
inline constexpr std::string_view restHost = "jsonplaceholder.typicode.com";
inline constexpr std::string_view echoHost = "echo.websocket.org";

struct Prepared {
    std::filesystem::path folder;
    bool writtenNow = false;
};

// The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR, else ~/Documents).
std::filesystem::path userDocumentsFolder();

// The sample's folder in `documents`: the one already there when it is a collection, else one
// made and written now. Whatever else stands at the name (a file, a folder with files of its
// own) is left alone: the sample then goes to "Vellumbry Sample 2", "… 3", and so on, the
// first of them that is a collection or free. Throws the file system's and the writer's errors.
Prepared prepare(const std::filesystem::path& documents);

APICollection collection();

}  // namespace vellumbry::app::SampleCollection
