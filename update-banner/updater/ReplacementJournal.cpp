/*
 * Turns a replacement's plan into lines of a key, a space and a value, and back. write() puts the
 * text under the journal's name in one step and then flushes the folder; read() takes it only if
 * parse() accepts every line. parse() has a single answer for damage, none, whether a line is
 * malformed or a path is refused, and read() makes an exception of that so it isn't mistaken for a
 * folder without a journal.
 */
#include "ReplacementJournal.h"

#include "TarReader.h"
#include "UpdateInstallError.h"

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vellumbry::app {

namespace {

// Compared whole, the number included, so a journal with another number there is refused rather
// than half understood.
constexpr std::string_view header = "Vellumbry replacement journal 1";

const char* stageName(ReplacementJournal::Stage stage)
{
    return stage == ReplacementJournal::Stage::placed ? "placed" : "replacing";
}

// The journal a text holds; none when it isn't one, whole.
std::optional<ReplacementJournal> parse(const std::string& text)
{
    using Stage = ReplacementJournal::Stage;
    if (!text.starts_with(std::string(header) + "\n"))
        return std::nullopt;
    ReplacementJournal journal;
    bool staged = false;
    std::string_view rest = std::string_view(text).substr(header.size() + 1);
    try {
        while (!rest.empty()) {
            const auto newline = rest.find('\n');
            // Written whole or not at all: a line without its end is a damaged journal.
            if (newline == std::string_view::npos)
                return std::nullopt;
            const std::string_view line = rest.substr(0, newline);
            rest.remove_prefix(newline + 1);
            // Split at the first space only: “file share/my notes” has the key “file” and the
            // value “share/my notes”, so names may hold spaces.
            const auto space = line.find(' ');
            if (space == std::string_view::npos)
                return std::nullopt;
            const std::string_view key = line.substr(0, space);
            const std::string value(line.substr(space + 1));
            // Paths are checked again as they come from the disk. An empty one throws so that it
            // leaves by the same catch as a path checkedPath() refuses.
            const auto path = [&] {
                std::string checked = TarReader::checkedPath(value);
                if (checked.empty())
                    throw UpdateInstallError("the tree's own folder");
                return checked;
            };
            if (key == "from") {
                journal.from = value;
            } else if (key == "to") {
                journal.to = value;
            } else if (key == "stage" && (value == "replacing" || value == "placed")) {
                journal.stage = value == "placed" ? Stage::placed : Stage::replacing;
                // Noted apart because the stage has a default, which would hide that its line is
                // missing.
                staged = true;
            } else if (key == "file") {
                journal.files.push_back(path());
            } else if (key == "old") {
                journal.oldFiles.push_back(path());
            } else if (key == "folder") {
                journal.madeFolders.push_back(path());
            } else {
                // An unknown key, or a stage with another value, spoils the whole journal.
                return std::nullopt;
            }
        }
    } catch (const UpdateInstallError&) {
        return std::nullopt;
    }
    // Old files and made folders may be missing, since a replacement can have none; without the
    // rest there is nothing to finish or undo.
    if (!staged || journal.from.empty() || journal.to.empty() || journal.files.empty())
        return std::nullopt;
    return journal;
}

} // namespace

void flushFolder(const std::filesystem::path& folder)
{
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid() || ::fsync(opened.get()) != 0) {
        // Copied first, because building the message may change errno.
        const int error = errno;
        throw UpdateInstallError(
            "The update couldn’t be written to disk in “" + folder.string() + "”: " + std::strerror(error) + ".");
    }
}

void ReplacementJournal::write(const std::filesystem::path& work) const
{
    std::string text(header);
    // parse() keeps lines of one key in the order written, so the files and the made folders come
    // back in the order their fields promise.
    text += "\nfrom " + from + "\nto " + to + "\nstage " + stageName(stage) + "\n";
    for (const std::string& file : files)
        text += "file " + file + "\n";
    for (const std::string& file : oldFiles)
        text += "old " + file + "\n";
    for (const std::string& folder : madeFolders)
        text += "folder " + folder + "\n";
    try {
        // The file itself is flushed before it takes the journal's name.
        writeFileAtomically(work / fileName, text);
    } catch (const FileError& error) {
        throw UpdateInstallError(std::string("The update couldn’t keep its journal: ") + error.what());
    }
    // Flushing the file doesn't cover its name; until the folder is flushed too, a power cut could
    // lose the new entry.
    flushFolder(work);
}

std::optional<ReplacementJournal> ReplacementJournal::read(const std::filesystem::path& work)
{
    const std::filesystem::path path = work / fileName;
    struct stat status { };
    // lstat rather than stat, so a link that leads nowhere counts as a journal that can't be read.
    // Only ENOENT means there is none; other errors go on to the read below.
    if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
        return std::nullopt;
    const auto text = readTextFile(path);
    auto journal = text ? parse(*text) : std::nullopt;
    if (!journal)
        throw UpdateInstallError("The update’s journal “" + path.string() + "” can’t be read.");
    return journal;
}

} // namespace vellumbry::app
