#pragma once

#include "Platform.h"

#include "model/APICollection.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// The kind of file an import reads, as the Import menus and the welcome view name it.
enum class ImportKind { postmanCollection, postmanEnvironment, insomnia, openAPI, singleFile };

// The sentence the file panel shows while the user picks a file of this kind.
std::string_view panelMessage(ImportKind kind);
std::vector<FileType> allowedFileTypes(ImportKind kind);

// Every kind but the Postman environment, which joins an open collection instead.
bool importsCollection(ImportKind kind);

// The whole file. Throws FileError whose sentence names the file.
std::string readImportFile(const std::filesystem::path& file);

// The collection in a file of a collection kind, with the importer's notes in `problems`.
// Throws the reader's errors (ParseError, the importers' ImportError) unchanged.
APICollection readImportedCollection(ImportKind kind, std::string_view bytes);

}  // namespace vellumbry::app
