#include "ImportKind.h"

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"
#include "base/UTF8.h"
#include "importers/Insomnia.h"
#include "importers/OpenAPI.h"
#include "importers/Postman.h"
#include "model/Tree.h"
#include "storage/OpenCollection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumbry::app {

std::string_view panelMessage(ImportKind kind)
{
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
    const auto failed = [&](int code) {
        const std::error_code error(code, std::generic_category());
        return FileError(
            "\u201C" + file.filename().string() + "\u201D couldn\u2019t be read: " + error.message() + ".", error);
    };
    const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.valid())
        throw failed(errno);
    struct stat info { };
    if (::fstat(descriptor.get(), &info) != 0)
        throw failed(errno);
    if (S_ISDIR(info.st_mode))
        throw failed(EISDIR);
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw failed(errno);
        }
        if (count == 0)
            return contents;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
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
        return OpenCollection::readCollection(Tree::parseYAML(repairedUTF8(bytes)));
    case ImportKind::postmanEnvironment:
        break;
    }
    throw std::logic_error("A Postman environment is not a collection.");
}

}  // namespace vellumbry::app
