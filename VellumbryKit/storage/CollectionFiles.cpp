#include "storage/CollectionFiles.h"

#include "base/AtomicFile.h"
#include "base/ByteCount.h"
#include "base/LocalizedCompare.h"
#include "base/UTF8.h"
#include "model/FileNames.h"
#include "model/YAMLDocument.h"
#include "storage/Bru.h"
#include "storage/CollectionError.h"
#include "storage/CollectionFileReading.h"
#include "storage/OpenCollection.h"

#include <unicode/unistr.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <functional>
#include <limits>
#include <set>

namespace vellumbry::CollectionFiles {

namespace {

namespace fs = std::filesystem;

std::string parentOf(const std::string& id)
{
    const std::size_t slash = id.rfind('/');
    return slash == std::string::npos ? std::string() : id.substr(0, slash);
}

void makeDirectory(const Path& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        throw FileError("Couldn’t make the folder “" + path.filename().string() + "”: " + error.message() + ".", error);
}

// Where a save writes: the collection folder, the file's path in it, and the stamps to check and
// keep (none: no check).
struct Target {
    const Path& folder;
    std::string relative;
    FileStamps* stamps = nullptr;
    UnreadableFile unreadable = UnreadableFile::keep;

    Path file() const { return folder / relative; }
};

void writeText(const Target& target, const std::string& text)
{
    const FileIdentity written = writeFileAtomically(target.file(), text);
    if (target.stamps)
        target.stamps->record(target.relative, FileStamp::of(text, written));
}

// A file that is there but was not read (too large, no regular file, not readable) is never
// replaced: what it holds would be lost unseen.
[[noreturn]] void refuseUnread(const Path& file, const FileRead& read, std::size_t limit)
{
    const std::string name = "\u201C" + file.filename().string() + "\u201D";
    switch (read.failure) {
    case FileRead::Failure::tooLarge:
        throw FileError(name + " is larger than " + binaryByteCount(limit) + ", so Vellumbry doesn\u2019t replace it.",
            std::make_error_code(std::errc::file_too_large));
    case FileRead::Failure::notRegularFile:
        throw FileError(name + " isn\u2019t a regular file, so Vellumbry doesn\u2019t replace it.",
            std::make_error_code(std::errc::invalid_argument));
    case FileRead::Failure::unreadable:
    case FileRead::Failure::notText:
        break;
    }
    const std::error_code error = read.error ? read.error : std::make_error_code(std::errc::io_error);
    throw FileError("Couldn\u2019t read " + name + ": " + error.message() + ", so Vellumbry doesn\u2019t replace it.",
        error);
}

// Writes a file's new tree unless the file already holds it: the same text, or text in the
// user's own layout (comments, quoting, spacing) that reads as the same tree. A changed file is
// edited in place where the trees differ, so the rest of its text keeps its bytes. A file that
// does not read as YAML (a folder file the walk reported, say) is not replaced: its content would
// be lost; unless the user asked for that. With stamps, a file that changed on disk since the app
// last saw it is not touched at all.
void writeTree(const Tree& tree, const Target& target)
{
    const Path file = fileToWrite(target.folder, target.relative);
    const FileRead current = readRegularFile(file, readLimit(target.relative));
    if (target.stamps)
        refuseChanged(target.relative, current, *target.stamps);
    if (!current.identity)
        makeDirectory(file.parent_path());
    else if (!current.contents)
        refuseUnread(file, current, readLimit(target.relative));
    if (current.contents && !isValidUTF8(*current.contents)) {
        const std::error_code error = std::make_error_code(std::errc::illegal_byte_sequence);
        throw FileError("“" + file.filename().string() + "” isn’t UTF-8 text, so it isn’t replaced.", error);
    }
    if (!current.contents) {
        writeText(target, tree.yamlText());
        return;
    }
    const std::string_view body = withoutByteOrderMark(*current.contents);
    const std::string_view mark = std::string_view(*current.contents).substr(0, current.contents->size() - body.size());
    std::optional<YAMLDocument> existing;
    try {
        refuseConflictMarkers(target.relative, body);
        try {
            existing.emplace(std::string(body));
        } catch (const ParseError& error) {
            throw ParseError(target.relative + ": " + error.what());
        }
    } catch (const ParseError&) {
        if (target.unreadable == UnreadableFile::keep)
            throw;
    }
    if (!existing) {
        writeText(target, std::string(mark) + tree.yamlText());
        return;
    }
    // The file was just read: no second read to tell whether the text changed.
    const std::string text = existing->tree() == tree ? *current.contents : std::string(mark) + existing->textFor(tree);
    if (text != *current.contents) {
        writeText(target, text);
        return;
    }
    if (target.stamps)
        target.stamps->record(target.relative, *stampOf(current));
}

std::string folderName(const Path& folder)
{
    Path path = fs::absolute(folder).lexically_normal();
    if (path.filename().empty())
        path = path.parent_path();
    return path.filename().string();
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto unicode = [](std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    };
    return unicode(a).caseCompare(unicode(b), 0) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether a root file's text holds a whole single-file collection.
bool isBundledText(std::string_view file)
{
    const std::string_view text = withoutByteOrderMark(file);
    // Most root files have no such line, and are never parsed here.
    bool marked = false;
    for (std::size_t start = 0; start < text.size() && !marked;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.substr(0, 8) == "bundled:") {
            line.remove_prefix(8);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            const std::string_view word = line.substr(0, 4);
            marked = word == "true" || word == "True" || word == "TRUE";
        }
        start = end + 1;
    }
    if (!marked)
        return false;
    try {
        const Tree tree = Tree::parseYAML(std::string(text));
        const Tree::Array* items = OpenCollection::sequence(tree["items"]);
        return OpenCollection::flag(tree["bundled"]) == true && items && !items->empty();
    } catch (const ParseError&) {
        return false;  // a root file that does not read holds no single-file collection
    }
}

// A single-file collection, or a folder of .bru files (no OpenCollection root file), is read-only.
// The root file read for the first test answers the second: a folder that has one is no .bru
// collection.
void refuseReadOnly(const Path& folder)
{
    const Path rootFile = folder / "opencollection.yml";
    if (const std::optional<std::string> text = readCollectionFile(rootFile, maxRootFileSize).contents) {
        if (isBundledText(*text))
            throw CollectionError::readOnly();
        return;
    }
    if (!pathExists(rootFile) && pathExists(folder / "bruno.json"))
        throw CollectionError::readOnly();
}

// The environments a root file lists in its config, which are written back into it.
struct RootEnvironments {
    Tree root;
    Tree::Array* entries = nullptr;
};

std::optional<RootEnvironments> rootEnvironments(const Path& folder)
{
    const std::optional<std::string> text = readCollectionFile(folder / "opencollection.yml", maxRootFileSize).contents;
    if (!text || text->find("environments") == std::string::npos)
        return std::nullopt;
    RootEnvironments result { parseFile("opencollection.yml", *text) };
    Tree* config = result.root["config"];
    Tree* environments = config ? (*config)["environments"] : nullptr;
    result.entries = environments ? environments->arrayValue() : nullptr;
    if (!result.entries)
        return std::nullopt;
    return result;
}

// The position of the root file's environment entry with this id, if there is one.
std::optional<std::size_t> rootEnvironmentIndex(const RootEnvironments& environments, const std::string& id)
{
    for (std::size_t index = 0; index < environments.entries->size(); ++index) {
        if (OpenCollection::readEnvironment((*environments.entries)[index], {}).id == id)
            return index;
    }
    return std::nullopt;
}

std::string uniqueName(const std::string& name, std::string_view suffix, const std::string& directory,
    const Path& folder, const auto& reserved)
{
    const std::vector<std::string> entries = entryNames(under(folder, directory));
    std::set<std::string> taken(entries.begin(), entries.end());
    for (const std::string_view name : reserved)
        taken.emplace(name);
    return joined(directory, FileNames::unique(FileNames::safe(name), suffix, taken));
}

std::string rebased(const std::string& id, const std::string& oldPrefix, const std::string& newPrefix)
{
    return newPrefix + id.substr(oldPrefix.size());
}

void rebaseItems(std::vector<CollectionItem>& items, const std::string& oldPrefix, const std::string& newPrefix)
{
    for (CollectionItem& item : items) {
        if (APIFolder* folder = item.folder()) {
            folder->id = rebased(folder->id, oldPrefix, newPrefix);
            rebaseItems(folder->items, oldPrefix, newPrefix);
        } else if (APIRequest* request = item.request()) {
            request->id = rebased(request->id, oldPrefix, newPrefix);
        }
    }
}

// Moves a file or directory to a free path; one that took the path meanwhile is not replaced.
void moveEntry(const Path& from, const Path& to, const std::string& name)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // File systems without that flag: the path was free a moment ago.
    if (result != 0 && errno == EINVAL && !pathExists(to))
        result = ::rename(from.c_str(), to.c_str());
    if (result != 0) {
        const std::error_code error(errno, std::generic_category());
        throw FileError("Couldn’t rename “" + name + "”: " + error.message() + ".", error);
    }
}

// Moves the file at `from` to `to` (both relative to the folder; `name` is what an error calls
// it), then saves into it; a save that fails moves it back.
void movedThenSaved(const Path& folder, const std::string& from, const std::string& to, const std::string& name,
    FileStamps* stamps, const std::function<void()>& save)
{
    const Path source = fileToWrite(folder, from);
    refuseUnwritable(source);
    const Path target = fileToWrite(folder, to);
    moveEntry(source, target, name);
    if (stamps)
        stamps->move(from, to);
    try {
        save();
    } catch (...) {
        std::error_code ignored; // the save's own error is the one to report
        fs::rename(target, source, ignored);
        if (stamps)
            stamps->move(to, from);
        throw;
    }
}

}  // namespace

bool isCollection(const Path& folder)
{
    return pathExists(folder / "opencollection.yml") || pathExists(folder / "bruno.json");
}

APICollection load(const Path& folder, FileStamps* stamps)
{
    APICollection collection;
    const Path rootFile = folder / "opencollection.yml";
    // First, so that a root file that does not read is noticed when it changes.
    if (stamps)
        stamps->recordDirectory({}, visibleNames(folder));
    if (pathExists(rootFile)) {
        const FileRead root = readStamped(folder, "opencollection.yml", stamps, maxRootFileSize);
        const std::optional<std::string>& text = root.contents;
        if (!text) {
            switch (root.failure) {
            case FileRead::Failure::notRegularFile:
                throw FileError("“opencollection.yml” isn’t a regular file, so Vellumbry doesn’t read it.",
                    std::make_error_code(std::errc::invalid_argument));
            case FileRead::Failure::tooLarge:
                throw FileError("“opencollection.yml” is larger than " + binaryByteCount(maxRootFileSize)
                        + ", so Vellumbry doesn’t read it.",
                    std::make_error_code(std::errc::file_too_large));
            case FileRead::Failure::unreadable:
            case FileRead::Failure::notText:
                break;
            }
            const std::error_code error = std::make_error_code(std::errc::illegal_byte_sequence);
            throw FileError("Couldn’t read “opencollection.yml” as text.", error);
        }
        const Tree tree = parseFile("opencollection.yml", *text);
        collection = OpenCollection::readCollection(tree);
        if (OpenCollection::flag(tree["bundled"]) == true && !collection.items.empty()) {
            collection.format = CollectionFormat::bundle;
            return collection;
        }
    } else if (pathExists(folder / "bruno.json")) {
        Tree marker = Tree::object({});
        if (const std::optional<std::string> text = readStamped(folder, "bruno.json", stamps).contents) {
            try {
                marker = Tree::parseJSON(std::string(withoutByteOrderMark(*text)));
            } catch (const ParseError&) {  // an unreadable marker still marks the folder; its name is used
            }
        }
        const std::optional<std::string> name = OpenCollection::optionalScalarText(marker["name"]);
        collection = APICollection(name.value_or(folderName(folder)));
        collection.format = CollectionFormat::bru;
    } else {
        throw CollectionError::notACollection();
    }

    std::vector<std::string> problems;
    if (collection.format == CollectionFormat::bru) {
        if (const std::optional<std::string> text = readStamped(folder, "collection.bru", stamps).contents) {
            Bru::FolderFile file = Bru::readFolder(std::string(withoutByteOrderMark(*text)));
            collection.defaults = std::move(file.defaults);
            collection.docs = std::move(file.docs);
            if (file.actions) {
                collection.source = withActions(OpenCollection::writeCollection(collection), *file.actions);
                problems.push_back(unusedProblem("collection.bru", { "post-response variables" }));
            }
        }
    }
    collection.items = readItems(folder, {}, problems, stamps);
    std::vector<APIEnvironment> environments = readEnvironments(folder, problems, stamps);
    environments.insert(environments.end(), std::make_move_iterator(collection.environments.begin()),
        std::make_move_iterator(collection.environments.end()));
    collection.environments = std::move(environments);
    collection.problems = std::move(problems);
    return collection;
}

bool itemOrder(const CollectionItem& a, const CollectionItem& b)
{
    const auto seqOf = [](const CollectionItem& item) {
        return item.folder() ? item.folder()->seq : item.request()->seq;
    };
    const std::optional<double> seqA = seqOf(a);
    const std::optional<double> seqB = seqOf(b);
    if (seqA && seqB && *seqA != *seqB)
        return *seqA < *seqB;
    if (seqA.has_value() != seqB.has_value())
        return seqA.has_value();
    return localizedStandardCompare(a.name(), b.name()) < 0;
}

bool isBundled(const Path& folder)
{
    const std::optional<std::string> text = readCollectionFile(folder / "opencollection.yml", maxRootFileSize).contents;
    return text && isBundledText(*text);
}

bool writeIfChanged(const std::string& text, const Path& file)
{
    return writeFileIfChanged(file, text);
}

Path fileToWrite(const Path& folder, const std::string& relative)
{
    const Path file = folder / relative;
    std::error_code error;
    Path root = fs::weakly_canonical(folder, error);
    const Path target = error ? Path() : fs::weakly_canonical(file, error);
    // Where the links cannot be followed, the write itself reports what is wrong.
    if (error)
        return file;
    if (root.filename().empty())
        root = root.parent_path();
    if (!isInside(target, root))
        throw CollectionError::linkOutside(relative);
    return file;
}

void removeStaleTemporaryFiles(const Path& folder)
{
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        std::error_code ignored;
        const fs::file_status status = entries->symlink_status(ignored);
        // Links to folders are not followed; hidden folders and packages hold no collection files.
        if (fs::is_directory(status)) {
            if (name.starts_with('.') || name == "node_modules")
                entries.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(status) || !isAtomicWriteTemporary(name))
            continue;
        const auto written = fs::last_write_time(entries->path(), ignored);
        if (!ignored && written < cutoff)
            fs::remove(entries->path(), ignored);
    }
}

void saveRequest(const APIRequest& request, const Path& folder, FileStamps* stamps, UnreadableFile unreadable)
{
    if (endsWith(request.id, ".bru"))
        throw CollectionError::readOnly();
    refuseReadOnly(folder);
    writeTree(OpenCollection::writeRequest(request), { folder, request.id, stamps, unreadable });
}

void saveFolder(const APIFolder& folder, const Path& collectionFolder, FileStamps* stamps)
{
    refuseReadOnly(collectionFolder);
    writeTree(OpenCollection::writeFolder(folder), { collectionFolder, folder.id + "/folder.yml", stamps });
}

void saveCollectionFile(const APICollection& collection, const Path& folder, FileStamps* stamps)
{
    // A root file marked bundled whose items could not be read opens as a folder collection; it
    // is refused all the same, since writing it would drop those items.
    if (collection.format != CollectionFormat::openCollection || isBundled(folder))
        throw CollectionError::readOnly();
    makeDirectory(folder);
    writeTree(OpenCollection::writeCollection(collection), { folder, "opencollection.yml", stamps });
}

std::string environmentFile(const std::string& id)
{
    return "environments/" + id;
}

void saveEnvironment(const APIEnvironment& environment, const Path& folder, FileStamps* stamps)
{
    refuseReadOnly(folder);
    const std::string relative = environmentFile(environment.id);
    if (!pathExists(folder / relative)) {
        // An environment the root file lists is written back into the root file.
        if (std::optional<RootEnvironments> listed = rootEnvironments(folder)) {
            if (const std::optional<std::size_t> index = rootEnvironmentIndex(*listed, environment.id)) {
                (*listed->entries)[*index] = OpenCollection::writeEnvironment(environment);
                writeTree(listed->root, { folder, "opencollection.yml", stamps });
                return;
            }
        }
    }
    writeTree(OpenCollection::writeEnvironment(environment), { folder, relative, stamps });
}

APIEnvironment moveEnvironment(
    const APIEnvironment& environment, const std::string& id, const Path& folder, FileStamps* stamps)
{
    refuseReadOnly(folder);
    const std::string relative = environmentFile(environment.id);
    const Path from = fileToWrite(folder, relative);
    const FileRead current = readRegularFile(from, readLimit(relative));
    if (stamps)
        refuseChanged(relative, current, *stamps);
    APIEnvironment moved = environment;
    if (id == environment.id || !current.identity) {
        saveEnvironment(moved, folder, stamps);
        return moved;
    }
    moved.id = id;
    movedThenSaved(folder, relative, "environments/" + id, environment.id, stamps,
        [&] { saveEnvironment(moved, folder, stamps); });
    return moved;
}

void trashEnvironment(const APIEnvironment& environment, const Path& folder, const Trash& trash, FileStamps* stamps)
{
    refuseReadOnly(folder);
    const std::string relative = environmentFile(environment.id);
    const Path file = folder / relative;
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) {
        if (stamps)
            refuseChanged(relative, readForComparison(folder, relative), *stamps);
        trash.moveToTrash(file);
        if (stamps)
            stamps->forget(relative);
        return;
    }
    std::optional<RootEnvironments> listed = rootEnvironments(folder);
    if (!listed)
        return;
    if (const std::optional<std::size_t> index = rootEnvironmentIndex(*listed, environment.id)) {
        listed->entries->erase(listed->entries->begin() + static_cast<std::ptrdiff_t>(*index));
        writeTree(listed->root, { folder, "opencollection.yml", stamps });
    }
}

void withExistingFile(std::string_view itemID, const Path& folder, const std::function<void(const Path&)>& action)
{
    for (const std::string_view prefix : { std::string_view("request:"), std::string_view("folder:") }) {
        if (itemID.substr(0, prefix.size()) == prefix) {
            itemID.remove_prefix(prefix.size());
            break;
        }
    }
    const Path path = folder / std::string(itemID);
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error)))
        action(path);
}

std::string availableRequestFileName(const std::string& name, const std::string& directory, const Path& folder)
{
    return uniqueName(name, ".yml", directory, folder, reservedFileNames);
}

std::string availableFolderName(const std::string& name, const std::string& directory, const Path& folder)
{
    return uniqueName(name, "", directory, folder, reservedFolderNames);
}

APIRequest renameRequest(const APIRequest& request, const std::string& newName, const Path& folder, FileStamps* stamps)
{
    if (endsWith(request.id, ".bru"))
        throw CollectionError::readOnly();
    refuseReadOnly(folder);
    APIRequest renamed = request;
    renamed.name = newName;
    const std::string directory = parentOf(request.id);
    const std::string fileName = FileNames::safe(newName) + ".yml";
    if (!sameIgnoringCase(fileName, lastComponent(request.id)))
        renamed.id = availableRequestFileName(newName, directory, folder);
    const Path from = fileToWrite(folder, request.id);
    const FileRead current = readRegularFile(from, readLimit(request.id));
    if (stamps)
        refuseChanged(request.id, current, *stamps);
    if (renamed.id == request.id || !current.identity) {
        saveRequest(renamed, folder, stamps);
        return renamed;
    }
    // The file itself moves, whatever it holds beyond the app's fields; only its name changes inside.
    movedThenSaved(folder, request.id, renamed.id, request.name, stamps, [&] { saveRequest(renamed, folder, stamps); });
    return renamed;
}

APIFolder renameFolder(
    const APIFolder& folder, const std::string& newName, const Path& collectionFolder, FileStamps* stamps)
{
    refuseReadOnly(collectionFolder);
    if (stamps) {
        const std::string relative = folder.id + "/folder.yml";
        refuseChanged(
            relative, readForComparison(collectionFolder, relative), *stamps);
    }
    APIFolder renamed = folder;
    renamed.name = newName;
    if (!sameIgnoringCase(FileNames::safe(newName), lastComponent(folder.id))) {
        renamed.id = availableFolderName(newName, parentOf(folder.id), collectionFolder);
        moveEntry(collectionFolder / folder.id, collectionFolder / renamed.id, folder.name);
        if (stamps)
            stamps->move(folder.id, renamed.id);
        rebaseItems(renamed.items, folder.id, renamed.id);
    }
    saveFolder(renamed, collectionFolder, stamps);
    return renamed;
}

APICollection save(const APICollection& collection, const Path& target)
{
    if (isCollection(target))
        throw CollectionError::exists(folderName(target));
    APICollection copy = collection;
    copy.format = CollectionFormat::openCollection;
    if (copy.source) {
        copy.source->setValue(std::nullopt, "items");
        copy.source->setValue(Tree::boolean(false), "bundled");
        // Every environment becomes a file of its own below, so the root file lists none.
        if (Tree* config = (*copy.source)["config"]) {
            config->setValue(std::nullopt, "environments");
            if (config->pairs() && config->pairs()->empty())
                copy.source->setValue(std::nullopt, "config");
        }
    }
    saveCollectionFile(copy, target);

    const std::vector<std::string> entries = entryNames(target / "environments");
    std::set<std::string> taken(entries.begin(), entries.end());
    for (APIEnvironment& environment : copy.environments) {
        environment.id = FileNames::unique(FileNames::safeStem(environment.name), ".yml", taken);
        taken.insert(environment.id);
        saveEnvironment(environment, target);
    }
    copy.items = saveItems(copy.items, {}, target);
    return copy;
}

std::vector<CollectionItem> saveItems(
    const std::vector<CollectionItem>& items, const std::string& directory, const Path& folder, FileStamps* stamps)
{
    std::vector<CollectionItem> saved;
    saved.reserve(items.size());
    double position = 1.0;
    for (const CollectionItem& item : items) {
        if (const APIRequest* original = item.request()) {
            APIRequest request = *original;
            request.id = availableRequestFileName(request.name, directory, folder);
            if (!request.seq)
                request.seq = position;
            saveRequest(request, folder, stamps);
            saved.emplace_back(std::move(request));
        } else {
            APIFolder subfolder = *item.folder();
            subfolder.id = availableFolderName(subfolder.name, directory, folder);
            if (!subfolder.seq)
                subfolder.seq = position;
            // The folder keeps its source: what it holds beyond the model (keys of a single-file
            // collection's folder item, a .bru folder's post-response variables) is written along.
            saveFolder(subfolder, folder, stamps);
            subfolder.items = saveItems(subfolder.items, subfolder.id, folder, stamps);
            saved.emplace_back(std::move(subfolder));
        }
        position += 1.0;
    }
    return saved;
}

}  // namespace vellumbry::CollectionFiles

namespace vellumbry::CollectionFiles {

namespace {

// The walk of copyOtherFiles through one directory (relative; the empty text for the top).
class OtherFiles {
public:
    OtherFiles(const APICollection& collection, const Path& from, const Path& to) : from_(from), to_(to)
    {
        collectionFiles_ = { "opencollection.yml", "bruno.json" };
        for (const APIRequest* request : collection.allRequests())
            collectionFiles_.insert(request->id);
        for (const APIFolder* folder : collection.allFolders())
            collectionFiles_.insert(folder->id + "/folder.yml");
        for (const APIEnvironment& environment : collection.environments)
            collectionFiles_.insert("environments/" + environment.id);
    }

    void copy(const std::string& directory)
    {
        std::error_code error;
        fs::directory_iterator entries(under(from_, directory), error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            const std::string relative = joined(directory, name);
            const fs::file_status status = entries->symlink_status(error);
            if (error)
                break;
            if (fs::is_directory(status)) {
                std::error_code ignored;
                if (name != ".git" && name != "node_modules" && !fs::equivalent(entries->path(), to_, ignored))
                    copy(relative);
            } else if (fs::is_regular_file(status)) {
                file(relative, name);
            }
        }
        if (error)
            result_.failed.push_back(directory.empty() ? "." : directory);
    }

    CopiedFiles result() const { return result_; }

private:
    void file(const std::string& relative, const std::string& name)
    {
        if (lowerCasedExtension(name) == "bru" || collectionFiles_.contains(relative))
            return;
        if (name == ".env") {
            result_.leftEnvironmentFile = true;
            return;
        }
        const Path destination = to_ / relative;
        std::error_code error;
        if (fs::exists(fs::symlink_status(destination, error)))
            return;  // a file of the new collection took that name
        fs::create_directories(destination.parent_path(), error);
        if (!error)
            copyWhole(from_ / relative, destination, error);
        if (error)
            result_.failed.push_back(relative);
        else
            ++result_.copied;
    }

    // A copy that appears under its name only when complete: written beside it under a temporary
    // name (as atomic writes name theirs) and renamed into place.
    static void copyWhole(const Path& source, const Path& destination, std::error_code& error)
    {
        const std::string hidden = "." + destination.filename().string() + ".XXXXXX";
        std::string pattern = (destination.parent_path() / hidden).string();
        const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
        ::close(descriptor);
        const Path temporary = pattern;
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
        if (!error)
            fs::rename(temporary, destination, error);
        if (error) {
            std::error_code ignored;  // the copy's own error is the one to report
            fs::remove(temporary, ignored);
        }
    }

    Path from_;
    Path to_;
    std::set<std::string> collectionFiles_;
    CopiedFiles result_;
};

}  // namespace

CopiedFiles copyOtherFiles(const APICollection& collection, const Path& from, const Path& to)
{
    OtherFiles files(collection, from, to);
    files.copy({});
    return files.result();
}

}  // namespace vellumbry::CollectionFiles
