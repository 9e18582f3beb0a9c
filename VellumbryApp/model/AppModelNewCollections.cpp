/*
 * Makes collections in folders of their own: an empty one named by the user, or an imported one
 * written out as request files. Both paths ask for a folder through askForNewFolder, write to it,
 * record a new collection id for it and finish in openCollection. An import also takes secrets out
 * of the collection before its files are written, and stores them under that same id. The id
 * therefore has to exist before the secrets are stored, and it must be the one the collection is
 * opened with.
 */
#include "AppModel.h"
#include "VisibleEntries.h"

#include "building/EnvironmentSecrets.h"
#include "building/SecretScrubber.h"
#include "model/FileNames.h"
#include "storage/CollectionFiles.h"

namespace vellumbry::app {

namespace {

    std::string plural(std::size_t count, const std::string& word)
    {
        return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
    }

}  // namespace

// Returns a folder that doesn't exist yet or holds no visible entry, and nullopt after a cancel or
// a refusal. The refusal has already been shown by then, so callers just return.
std::optional<std::filesystem::path> AppModel::askForNewFolder(
    const std::string& name, const std::string& prompt, const std::string& message)
{
    const auto chosen = platform_.dialogs->chooseNewFolder(name, prompt, message);
    if (!chosen)
        return std::nullopt;
    std::error_code error;
    // The error_code overloads keep a failing file system query from throwing. The error itself
    // isn't read, only the answer.
    if (!std::filesystem::exists(*chosen, error))
        return chosen;
    // A folder whose listing fails counts as empty.
    if (std::filesystem::is_directory(*chosen, error) && !hasVisibleEntry(*chosen).value_or(false))
        return chosen;
    raise("\u201C" + chosen->filename().string() + "\u201D already exists",
        "Vellumbry makes a new folder and doesn\u2019t write into one that has files. Choose another name. To use "
        "that folder as a collection, choose File > Open Collection Folder\u2026");
    return std::nullopt;
}

void AppModel::newCollection()
{
    const auto folder = askForNewFolder("My API", "Create",
        "Vellumbry makes a folder with this name for the collection\u2019s files. Put it in your project\u2019s "
        "repository to share it with Git.");
    if (!folder)
        return;
    try {
        // Creating the directory is harmless when the user picked an existing empty folder. The
        // collection takes its name from the folder chosen, which may differ from the suggested
        // "My API".
        std::filesystem::create_directories(*folder);
        CollectionFiles::saveCollectionFile(APICollection(folder->filename().string()), *folder);
    } catch (const std::exception& error) {
        raise("Couldn\u2019t make the collection", error.what());
        return;
    }
    const std::string id = Library::newCollectionID();
    // Recorded so that a later openCollection without an id finds this one for the folder instead
    // of making another.
    library_.setCollectionID(id, *folder);
    // The folder holds only the root file just written, so no script in it came from elsewhere. An
    // import gets no such trust here.
    trustScripts(id);
    openCollection(*folder, true, id);
}

void AppModel::setPendingImport(std::optional<APICollection> collection)
{
    pendingImport_ = std::move(collection);
    emit pendingImportChanged();
}

void AppModel::importCollection(std::optional<APICollection> collection)
{
    // A collection passed in wins; without one, the pending import is used.
    if (!collection)
        collection = pendingImport_;
    // Cleared before the folder dialog, so cancelling there leaves nothing pending. It is cleared
    // too when the caller brought its own collection.
    if (pendingImport_)
        setPendingImport(std::nullopt);
    if (!collection)
        return;
    const auto folder = askForNewFolder(FileNames::safe(collection->name), "Create",
        "Vellumbry makes a collection folder with this name and writes the requests into it as OpenCollection YAML.");
    if (!folder)
        return;
    // The untouched copy serves the secret move and the reports below, while scrubbed is what gets
    // written.
    const APICollection original = *collection;
    APICollection scrubbed = original;
    const SecretScrubber::Result taken = SecretScrubber::scrub(scrubbed, {});
    // The keyring first: a file never names a value that was not stored, and a value the keyring
    // refuses stays in its file rather than being lost.
    const std::string id = Library::newCollectionID();
    const SecretScrubber::CommitReport report = moveSecretsToKeychain(taken, scrubbed, original, id);
    APICollection written;
    try {
        std::filesystem::create_directories(*folder);
        written = CollectionFiles::save(scrubbed, *folder);
    } catch (const std::exception& error) {
        raise("Couldn\u2019t import \u201C" + original.name + "\u201D", error.what());
        for (const std::string& name : report.stored) {
            // Nothing was written that names them: take the stored values back out.
            try {
                secrets_->set(std::nullopt, name, id);
            } catch (const SecretStoreError&) {
                // A keyring that refuses now keeps a value nothing names; the user already
                // sees why the import failed, and retrying imports into a new scope.
            }
        }
        return;
    }
    // Secrets were stored under scopes worked out from the environments before saving. The saved
    // list can give an environment another scope, so its values move to where the opened
    // collection will look. Environments are paired by position, and this has to finish before
    // openCollection.
    for (std::size_t index = 0; index < scrubbed.environments.size() && index < written.environments.size(); ++index) {
        const std::string before = EnvironmentSecrets::scope(scrubbed.environments, index, id);
        const std::string after = EnvironmentSecrets::scope(written.environments, index, id);
        if (before != after) {
            try {
                secrets_->move(before, after);
            } catch (const SecretStoreError& error) {
                raise("Couldn\u2019t store secrets in your keyring", error.what());
            }
        }
    }
    library_.setCollectionID(id, *folder);
    openCollection(*folder, true, id);
    reportImport(original, report.stored.size());
    reportCommit(report, std::nullopt);
}

// Shows one alert with a line for each fact when the import had problems, otherwise a brief
// notice. For 3 requests and 1 secret the notice reads "3 requests imported. 1 password and token
// went to your keyring, not the files."
void AppModel::reportImport(const APICollection& collection, std::size_t moved)
{
    std::vector<std::string> lines { plural(collection.allRequests().size(), "request") + " imported." };
    if (moved > 0)
        lines.push_back(plural(moved, "password") + " and " + (moved == 1 ? "token" : "tokens")
            + " went to your keyring, not the files.");
    lines.insert(lines.end(), collection.problems.begin(), collection.problems.end());
    if (!collection.problems.empty()) {
        std::string message;
        for (const std::string& line : lines)
            message += (message.empty() ? "" : "\n") + line;
        raise("Imported \u201C" + collection.name + "\u201D", message);
        return;
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " ") + line;
    showNotice(text);
}

}  // namespace vellumbry::app
