#include "AppModel.h"
#include "SampleCollection.h"

#include "building/SecretScrubber.h"
#include "storage/CollectionFiles.h"

namespace vellumbry::app {

namespace {

    std::string couldNotImport(const std::string& name)
    {
        return "Couldn\u2019t import \u201C" + name + "\u201D";
    }

}  // namespace

void AppModel::chooseImportFile(ImportKind kind)
{
    const auto file = platform_.dialogs->chooseFile({ std::string(panelMessage(kind)), allowedFileTypes(kind) });
    if (file)
        importFile(*file, kind);
}

void AppModel::importFile(const std::filesystem::path& file, ImportKind kind)
{
    ++importsReading_;
    // Read and parsed on a worker: a file of many megabytes, or one that turns out to be no
    // file at all, never holds up the window.
    startWorker([this, file, kind]() -> std::function<void()> {
        ImportRead read = readImport(file, kind);
        return [this, read = std::move(read), kind, fileName = file.filename().string()]() mutable {
            --importsReading_;
            if (read.readError)
                raise(couldNotImport(fileName), *read.readError);
            else if (!importsCollection(kind))
                importEnvironment(std::move(read), fileName);
            else if (read.parseError)
                raise(couldNotImport(fileName), *read.parseError);
            else
                offerImport(std::move(*read.collection));
        };
    });
}

void AppModel::importEnvironment(ImportRead read, const std::string& fileName)
{
    Workspace* workspace = currentWorkspace();
    if (!workspace) {
        raise("Open a collection first", "Environments belong to a collection.");
        return;
    }
    if (workspace->isReadOnly()) {
        refuseReadOnly(*workspace);
        return;
    }
    if (read.parseError) {
        raise(couldNotImport(fileName), *read.parseError);
        return;
    }
    APICollection alone(workspace->collection().name, {}, { std::move(*read.environment) });
    const SecretScrubber::Result taken = SecretScrubber::scrub(alone, {});
    const Values secrets = taken.environments.empty() ? Values {} : taken.environments.front();
    const auto saved = addEnvironment(std::move(alone.environments.front()), secrets, *workspace);
    if (saved)
        selectEnvironment(saved->id, *workspace);
}

void AppModel::offerImport(APICollection collection)
{
    const Workspace* workspace = currentWorkspace();
    if (workspace && !workspace->isReadOnly()) {
        setPendingImport(std::move(collection));
        return;
    }
    importCollection(std::move(collection));
}

void AppModel::importIntoCurrentCollection()
{
    if (!pendingImport_)
        return;
    Workspace* workspace = currentWorkspace();
    if (!workspace)
        return;
    if (workspace->isReadOnly()) {
        // The selection moved to a read-only collection while the question was open: its
        // files are never written, and the import waits for another answer.
        refuseReadOnly(*workspace);
        return;
    }
    const APICollection original = *pendingImport_;
    setPendingImport(std::nullopt);

    APICollection scrubbed = original;
    const std::string scope = workspace->secretID();
    // The imported requests resolve their names in the open collection: a literal moved under a
    // name it gives a value (a variable, an environment's, one scripts set) would send that value,
    // and one it refers to with nothing stored would start sending the literal. No folder has the
    // empty id, so every reference of the open collection counts.
    const SecretScrubber::Result taken = SecretScrubber::scrub(scrubbed, storedValues(scope),
        SecretScrubber::referencedNames(workspace->collection(), SecretScrubber::Part::folder({})),
        workspace->shadowingNames());
    // The keyring first, as for a new collection: a file never names a value that was not
    // stored, and a value the keyring refuses stays in its file rather than being lost. The
    // environments' values are stored when each environment is added under its new scope.
    const SecretScrubber::Result collectionPart { taken.collection, {} };
    const SecretScrubber::CommitReport report
        = SecretScrubber::commit(*secrets_, scope, collectionPart, scrubbed, original);

    APIFolder folder({}, original.name, scrubbed.items);
    folder.defaults = scrubbed.defaults;
    folder.docs = scrubbed.docs;
    std::vector<CollectionItem> written;
    try {
        written = CollectionFiles::saveItems(
            { CollectionItem(std::move(folder)) }, {}, workspace->root(), &workspace->files());
    } catch (const std::exception& error) {
        raise(couldNotImport(original.name), error.what());
        for (const std::string& name : report.stored) {
            // Nothing written names them, and the scrubber never reuses a stored name for a
            // new value: take them back out.
            try {
                secrets_->set(std::nullopt, name, scope);
            } catch (const SecretStoreError&) {
                // A keyring that refuses now keeps a value nothing names; the user already sees
                // why the import failed.
            }
        }
        return;
    }

    std::size_t moved = report.stored.size();
    for (std::size_t index = 0; index < scrubbed.environments.size(); ++index) {
        const Values secrets = index < taken.environments.size() ? taken.environments[index] : Values {};
        if (addEnvironment(scrubbed.environments[index], secrets, *workspace))
            moved += secrets.size();
    }
    reload(*workspace);
    if (!written.empty() && written.front().folder()) {
        const APIFolder& added = *written.front().folder();
        workspace->expand(added.id);
        const auto requests = APICollection::flattenRequests(added.items);
        if (!requests.empty())
            setSelection(Selection { workspace->id(), std::string(Selection::requestPrefix) + requests.front()->id });
    }
    reportImport(scrubbed, moved);
    reportCommit(report, std::nullopt);
}

void AppModel::openSampleCollection()
{
    SampleCollection::Prepared sample;
    try {
        sample = SampleCollection::prepare(documentsFolder_);
    } catch (const std::exception& error) {
        raise("Couldn\u2019t make the sample collection", error.what());
        return;
    }
    if (sample.writtenNow) {
        const std::string id = Library::newCollectionID();
        library_.setCollectionID(id, sample.folder);
        trustScripts(id);
    }
    openFolder(sample.folder);
}

}  // namespace vellumbry::app
