/*
 * Turns the bytes of one collection file into text or a Tree, and failures into lines that name
 * the file. A read comes first and may leave a stamp; parseFile then drops a byte-order mark,
 * refuses conflict markers and parses the YAML. The remaining functions word problems and fit .bru
 * actions into a YAML source tree.
 */
#include "storage/CollectionFileReading.h"

#include "base/ByteCount.h"
#include "base/UTF8.h"

#include <algorithm>
#include <array>

namespace vellumbry::CollectionFiles {

FileRead readCollectionFile(const Path& file, std::size_t limit)
{
    return readRegularFile(file, limit, true);
}

FileRead readStamped(
    const Path& root, const std::string& relative, FileStamps* stamps, std::size_t limit)
{
    FileRead file = readRegularFile(root / relative, limit);
    // Stamped before the UTF-8 check, so a file refused as notText still has a digest of its
    // bytes. Without an identity there is nothing to stamp.
    if (stamps && file.identity) {
        stamps->record(relative,
            file.contents ? FileStamp::of(*file.contents, *file.identity) : FileStamp { *file.identity, std::nullopt });
    }
    if (file.contents && !isValidUTF8(*file.contents))
        return { std::nullopt, FileRead::Failure::notText, {}, file.identity };
    return file;
}

// Pass the same limit as for the read, or the message names the wrong size.
std::string readProblem(const std::string& relative, FileRead::Failure failure, std::size_t limit)
{
    switch (failure) {
    case FileRead::Failure::notRegularFile:
        return relative + ": isn’t a regular file, so it was skipped.";
    case FileRead::Failure::tooLarge:
        return relative + ": is larger than " + binaryByteCount(limit) + ", so it was skipped.";
    case FileRead::Failure::unreadable:
    case FileRead::Failure::notText:
        break;
    }
    return relative + ": couldn’t be read as text.";
}

std::string_view withoutByteOrderMark(std::string_view text)
{
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    return text;
}

std::optional<std::size_t> conflictMarkerLine(std::string_view text)
{
    constexpr std::array<std::string_view, 3> markers { "<<<<<<<", "=======", ">>>>>>>" };
    std::size_t next = 0;
    std::size_t firstLine = 0;
    std::size_t line = 1;
    for (std::size_t start = 0; start < text.size() && next < markers.size(); ++line) {
        // A last line without a newline ends at text.size(); `start` then passes the size and the
        // loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view content = text.substr(start, end - start);
        const std::string_view marker = markers[next];
        if (content.starts_with(marker)) {
            const std::string_view rest = content.substr(marker.size());
            // The marker must stand alone or be followed by a space or a carriage return, so a
            // ruler of eight "=" does not count.
            if (rest.empty() || rest.front() == ' ' || rest.front() == '\r') {
                if (next == 0)
                    firstLine = line;
                ++next;
            }
        }
        start = end + 1;
    }
    if (next < markers.size())
        return std::nullopt;
    return firstLine;
}

void refuseConflictMarkers(const std::string& relative, std::string_view text)
{
    if (const std::optional<std::size_t> line = conflictMarkerLine(text))
        throw ParseError(relative + ": unresolved merge conflict (<<<<<<< at line " + std::to_string(*line) + ")");
}

Tree parseFile(const std::string& relative, std::string_view text)
{
    const std::string_view body = withoutByteOrderMark(text);
    // Called outside the try, because its message already starts with the path and would otherwise
    // get it twice.
    refuseConflictMarkers(relative, body);
    try {
        return Tree::parseYAML(std::string(body));
    } catch (const ParseError& error) {
        throw ParseError(relative + ": " + error.what());
    }
}

std::string unusedProblem(const std::string& path, const std::vector<std::string>& parts)
{
    std::string list;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            list += index + 1 == parts.size() ? " and " : ", ";
        list += parts[index];
    }
    return path + ": Vellumbry doesn’t use its " + list + "; converting the collection keeps them.";
}

Tree withActions(Tree source, const Tree& actions)
{
    if (!source["request"]) {
        // The source must be an object, since pairs() is dereferenced unchecked.
        Tree::Object& pairs = *source.pairs();
        const auto info
            = std::find_if(pairs.begin(), pairs.end(), [](const Tree::Pair& pair) { return pair.key == "info"; });
        // A new "request" goes right after "info", or at the end when there is no "info".
        pairs.insert(info == pairs.end() ? pairs.end() : info + 1, Tree::Pair { "request", Tree::object({}) });
    }
    // Looked up again, as the block may only just have been inserted.
    source["request"]->setValue(actions, "actions");
    return source;
}

} // namespace vellumbry::CollectionFiles
