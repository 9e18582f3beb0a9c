#pragma once

#include "Platform.h"

#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "storage/CollectionFiles.h"

#include <cstddef>
#include <filesystem>
#include <optional>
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

// Import files are read whole into memory: as large as a collection's root file may be.
inline constexpr std::size_t maxImportFileSize = CollectionFiles::maxRootFileSize;

// The whole file, read as collection files are: a regular file of at most maxImportFileSize
// bytes, opened without blocking, so a FIFO or a device is refused at once rather than waited on
// or read for ever. Throws FileError whose sentence names the file.
std::string readImportFile(const std::filesystem::path& file);

// What an import file holds, read on a worker: a collection or a Postman environment by the
// kind, or the sentence why the file could not be read, or why its reader refused it.
struct ImportRead {
    std::optional<std::string> readError;
    std::optional<std::string> parseError;
    std::optional<APICollection> collection;
    std::optional<APIEnvironment> environment;
};
ImportRead readImport(const std::filesystem::path& file, ImportKind kind);

// The collection in a file of a collection kind, with the importer's notes in `problems`.
// Throws the reader's errors (ParseError, the importers' ImportError) unchanged.
APICollection readImportedCollection(ImportKind kind, std::string_view bytes);

}  // namespace vellumbry::app
