/*
 * Maps each import kind to its panel text, its file types and the reader that parses it.
 * readImport is the whole path: it reads the file's bytes, picks the collection or the environment
 * reader by kind, and turns failures into sentences in the result. The functions it calls throw
 * instead, so they can also be used alone.
 */
#include "ImportKind.h"

#include "base/AtomicFile.h"
#include "base/ByteCount.h"
#include "base/UTF8.h"
#include "importers/Insomnia.h"
#include "importers/OpenAPI.h"
#include "importers/Postman.h"
#include "model/Tree.h"
#include "storage/OpenCollection.h"

#include <system_error>

namespace vellumbry::app {

std::string_view panelMessage(ImportKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later without its sentence; the empty return after the switch serves only a value outside
    // the enum.
    switch (kind) {
    case ImportKind::postmanCollection:
        return "Choose a Postman collection (exported as Collection v2.1).";
    case ImportKind::postmanEnvironment:
        return "Choose a Postman environment file.";
    case ImportKind::insomnia:
        return "Choose an Insomnia export: a collection exported as YAML, or an older JSON or YAML export (format 4).";
    case ImportKind::openAPI:
        return "Choose an OpenAPI 3 or Swagger 2 file, JSON or YAML (from Paw: File > Export > All Requests > "
               "OpenAPI 3.0).";
    case ImportKind::singleFile:
        return "Choose a single-file OpenCollection (.yml), like a Bruno export.";
    }
    return {};
}

std::vector<FileType> allowedFileTypes(ImportKind kind)
{
    switch (kind) {
    case ImportKind::postmanCollection:
    case ImportKind::postmanEnvironment:
        return { FileType::json };
    case ImportKind::insomnia:
    case ImportKind::openAPI:
    case ImportKind::singleFile:
        // These kinds may come as JSON or YAML, and anyData is offered beside the two.
        return { FileType::json, FileType::yaml, FileType::anyData };
    }
    return {};
}

bool importsCollection(ImportKind kind)
{
    return kind != ImportKind::postmanEnvironment;
}

std::string readImportFile(const std::filesystem::path& file)
{
    const std::string shownName = "\u201C" + file.filename().string() + "\u201D";
    // The size limit is passed to the read itself, so an oversized file is reported as a failure
    // instead of being returned as contents.
    FileRead read = readRegularFile(file, maxImportFileSize);
    if (read.contents)
        return std::move(*read.contents);
    switch (read.failure) {
    case FileRead::Failure::notRegularFile:
        throw FileError(shownName + " isn\u2019t a regular file, so Vellumbry can\u2019t import it.",
            std::make_error_code(std::errc::invalid_argument));
    case FileRead::Failure::tooLarge:
        throw FileError(shownName + " is larger than " + binaryByteCount(maxImportFileSize)
                + ", so Vellumbry can\u2019t import it.",
            std::make_error_code(std::errc::file_too_large));
    case FileRead::Failure::unreadable:
    // Both cases leave the switch for the general sentence below, which carries the system's own
    // message.
    case FileRead::Failure::notText:
        break;
    }
    // The error code travels with the sentence, so a caller can still tell the cause apart.
    throw FileError(shownName + " couldn\u2019t be read: " + read.error.message() + ".", read.error);
}

ImportRead readImport(const std::filesystem::path& file, ImportKind kind)
{
    ImportRead read;
    std::string bytes;
    try {
        bytes = readImportFile(file);
    } catch (const FileError& error) {
        read.readError = error.what();
        // No parse is tried after a failed read, so at most one of the two errors is set.
        return read;
    }
    try {
        // This test keeps the environment kind away from readImportedCollection, which throws for
        // it.
        if (importsCollection(kind))
            read.collection = readImportedCollection(kind, bytes);
        else
            read.environment = Postman::importEnvironment(bytes);
    } catch (const std::exception& error) {
        // Caught as std::exception because the readers throw different types; the result then
        // holds this sentence and neither a collection nor an environment.
        read.parseError = error.what();
    }
    return read;
}

APICollection readImportedCollection(ImportKind kind, std::string_view bytes)
{
    switch (kind) {
    case ImportKind::postmanCollection:
        return Postman::importCollection(bytes);
    case ImportKind::insomnia:
        return Insomnia::importData(bytes);
    case ImportKind::openAPI:
        return OpenAPI::importCollection(OpenAPI::parse(bytes));
    case ImportKind::singleFile:
        // The bytes go through repairedUTF8 before the YAML parser sees them; the other readers
        // get them as they were read.
        return OpenCollection::readCollection(Tree::parseYAML(repairedUTF8(bytes)));
    case ImportKind::postmanEnvironment:
        break;
    }
    // A logic_error, since reaching this is a mistake in the calling code and not a fault of the
    // file. A caller that may hold any kind asks importsCollection first.
    throw std::logic_error("A Postman environment is not a collection.");
}

}  // namespace vellumbry::app
