/*
 * Lets the user pick a file for a request and returns the path to store for it. A file inside the
 * collection gives a relative path at once; for one outside, the user chooses between copying it
 * into "files" and keeping its full path. No value means that nothing was picked, the user
 * cancelled, or the copy failed.
 */
#include "CollectionFilePicker.h"

#include "base/AtomicFile.h"
#include "model/FileNames.h"

#include <set>
#include <system_error>
#include <vector>

namespace vellumbry::app {

namespace {

namespace fs = std::filesystem;

fs::path standardized(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
    fs::path normal = (error ? path : absolute).lexically_normal();
    // A trailing slash leaves an empty file name, so "/a/b/" becomes "/a/b", while the root "/"
    // stays as it is.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

// A folder that can't be read gives the names gathered so far, possibly none, and does not throw.
std::set<std::string> entryNames(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.insert(entry->path().filename().string());
    return names;
}

} // namespace

std::string copyIntoCollection(const fs::path& file, const fs::path& collectionFolder)
{
    const fs::path target = collectionFolder / "files";
    const std::string shownName = "\u201C" + file.filename().string() + "\u201D";
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        throw FileError(
            "Couldn\u2019t make the folder \u201Cfiles\u201D in the collection: " + error.message() + ".", error);
    const std::string name
        = FileNames::unique(FileNames::safe(file.stem().string()), file.extension().string(), entryNames(target));
    // Copied beside its final name and then renamed, so the collection never holds half a file.
    const fs::path partial = target / ("." + name + ".partial");
    // Overwriting lets a partial file left by an earlier attempt be replaced. The rename runs only
    // if the copy succeeded, and both steps report through the same error.
    fs::copy_file(file, partial, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(partial, target / name, error);
    if (error) {
        std::error_code ignored; // the copy failed already; a leftover is only clutter
        fs::remove(partial, ignored);
        throw FileError("Couldn\u2019t copy " + shownName + " into the collection: " + error.message() + ".", error);
    }
    return "files/" + name;
}

std::optional<std::string> pickFileForCollection(const fs::path& collectionFolder, Dialogs& dialogs, Library& library)
{
    const fs::path root = standardized(collectionFolder);
    const auto chosen = dialogs.chooseFile(
        { "Choose a file to send. Files in the collection folder are saved as relative paths.", {}, "Choose", root });
    if (!chosen)
        return std::nullopt;
    const fs::path path = standardized(*chosen);
    // The closing slash keeps siblings apart: with the root "/a/col", "/a/col/x/y.txt" gives
    // "x/y.txt", but "/a/col2/y.txt" counts as outside. Both paths were standardized above, so
    // plain text comparison works.
    const std::string rootPrefix = root.generic_string() + (root.generic_string().ends_with("/") ? "" : "/");
    const std::string pathText = path.generic_string();
    if (pathText.starts_with(rootPrefix))
        return pathText.substr(rootPrefix.size());

    const auto answer = dialogs.ask("Copy \u201C" + path.filename().string() + "\u201D into the collection?",
        "A copy in the collection\u2019s files folder is saved with a relative path, so it works for everyone who "
        "clones the repository. A file kept where it is works only on this computer, and its full path (with your "
        "user name) goes into the request\u2019s file.",
        { "Copy into Collection", "Use Where It Is", "Cancel" });
    // Answers are positions in the button list: 0 copies, 1 keeps the file where it is, and
    // anything else ends without a path.
    if (answer == std::size_t { 1 }) {
        library.rememberFile(path);
        return pathText;
    }
    if (answer != std::size_t { 0 })
        return std::nullopt;
    try {
        return copyIntoCollection(path, root);
    } catch (const FileError& error) {
        dialogs.ask(error.what(), "", { "OK" });
        return std::nullopt;
    }
}

} // namespace vellumbry::app
