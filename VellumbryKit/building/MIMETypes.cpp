/*
 * Maps a file extension to its media type. The first call builds one table from the system's list
 * and then the built-in one; later calls just look up in it. An extension in neither list gets
 * application/octet-stream.
 */
#include "building/MIMETypes.h"

#include "building/TextRules.h"

#include <fstream>
#include <map>
#include <sstream>

namespace vellumbry {

namespace {

    using Table = std::map<std::string, std::string, std::less<>>;

    // For machines without the media-types package.
    Table builtInTable()
    {
        // Keys must be in lower case and without a dot: loadTable adds them as they are, and the
        // lookup lowers what it is given.
        return {
            { "json", "application/json" }, { "xml", "application/xml" }, { "txt", "text/plain" },
            { "text", "text/plain" }, { "csv", "text/csv" }, { "html", "text/html" }, { "htm", "text/html" },
            { "css", "text/css" }, { "js", "text/javascript" }, { "mjs", "text/javascript" },
            { "md", "text/markdown" }, { "yaml", "application/yaml" }, { "yml", "application/yaml" },
            { "png", "image/png" }, { "jpg", "image/jpeg" }, { "jpeg", "image/jpeg" }, { "gif", "image/gif" },
            { "webp", "image/webp" }, { "svg", "image/svg+xml" }, { "ico", "image/vnd.microsoft.icon" },
            { "bmp", "image/bmp" }, { "tif", "image/tiff" }, { "tiff", "image/tiff" }, { "heic", "image/heic" },
            { "pdf", "application/pdf" }, { "zip", "application/zip" }, { "gz", "application/gzip" },
            { "tar", "application/x-tar" }, { "mp3", "audio/mpeg" }, { "wav", "audio/wav" }, { "ogg", "audio/ogg" },
            { "mp4", "video/mp4" }, { "mov", "video/quicktime" }, { "webm", "video/webm" },
            { "woff", "font/woff" }, { "woff2", "font/woff2" }, { "wasm", "application/wasm" },
            { "graphql", "application/graphql" }, { "bin", "application/octet-stream" },
        };
    }

    // "type ext ext …" lines; the first type that lists an extension is its preferred one.
    Table loadTable()
    {
        Table table;
        std::ifstream file("/etc/mime.types");
        std::string line;
        // If the file can't be opened, the loop ends at once and the built-in types alone remain.
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string type;
            words >> type;
            std::string extension;
            while (words >> extension)
                table.emplace(text::lowercased(extension), type);
        }
        // Added last, again with emplace, so these fill gaps and don't override the system's
        // choice.
        for (auto& [extension, type] : builtInTable())
            table.emplace(extension, type);
        return table;
    }

}  // namespace

std::string mimeTypeForExtension(std::string_view extension)
{
    // Read once, on first use; never changed afterwards.
    static const Table table = loadTable();
    // "JSON" finds "json", but ".json" finds nothing, so the caller must strip the dot.
    const auto found = table.find(text::lowercased(extension));
    return found == table.end() ? "application/octet-stream" : found->second;
}

}  // namespace vellumbry
