/*
 * Opens, closes and reloads collection folders, and adds requests that arrive from a link. The
 * ways of opening a folder end in openCollection, which makes the folder a collection if needed,
 * loads it, settles its id and adds a Workspace to workspaces_. That list owns the open
 * workspaces, and the selection and the library's saved list follow its changes. closeWorkspace
 * undoes this in a fixed order: edits are saved first, state kept by workspace id is dropped next,
 * and the selection is repaired last.
 */
#include "AppModel.h"
#include "TreeOrder.h"
#include "VisibleEntries.h"

#include "base/VisibleText.h"
#include "storage/CollectionError.h"
#include "storage/CollectionFiles.h"

namespace vellumbry::app {

namespace {

    std::string quoted(const std::string& name)
    {
        return "\u201C" + name + "\u201D";
    }

    // A trailing slash leaves a path with no filename, so the parent's is used: both "/work/api"
    // and "/work/api/" give "api".
    std::string lastComponent(const std::filesystem::path& folder)
    {
        const auto normal = folder.lexically_normal();
        return (normal.has_filename() ? normal.filename() : normal.parent_path().filename()).string();
    }

    // Brings spellings of one folder to a single form for comparing: "/work/./api/" becomes
    // "/work/api". The root path keeps its slash. The work is on the text alone, so symbolic links
    // aren't resolved.
    std::filesystem::path standardized(const std::filesystem::path& path)
    {
        auto normal = path.lexically_normal();
        if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
            normal = normal.parent_path();
        return normal;
    }

}  // namespace

void AppModel::chooseCollectionFolder()
{
    const auto folder = platform_.dialogs->chooseFolder({ "Open",
        "Choose a collection folder (with opencollection.yml or bruno.json), or an empty folder to start a new "
        "collection.",
        true, std::nullopt });
    if (folder)
        openFolder(*folder);
}

// Opening a folder that is already open selects its collection instead of adding a second
// workspace over the same files.
void AppModel::openFolder(const std::filesystem::path& folder)
{
    for (const auto& open : workspaces_) {
        if (standardized(open->root()) == standardized(folder)) {
            setSelection(Selection { open->id(), std::string(Selection::collectionItem) });
            return;
        }
    }
    openCollection(folder, true);
}

// Returns the new workspace, owned by workspaces_, or nullptr when it couldn't be opened or the
// user declined. With create set, the user is asked and told about failures, and the library's
// list is saved; without it, those steps are skipped.
Workspace* AppModel::openCollection(
    const std::filesystem::path& folder, bool create, std::optional<std::string> id, bool byName)
{
    const std::string folderName = lastComponent(folder);
    const auto couldNotOpen = [&](const std::exception& error) {
        if (create)
            raise("Couldn\u2019t open " + quoted(folderName), error.what());
    };
    if (!CollectionFiles::isCollection(folder)) {
        // Only a folder with visible entries needs consent before a root file is added. Without
        // create there is nobody to ask, so such a folder is left as it is.
        if (hasVisibleEntry(folder).value_or(false)) {
            if (!create)
                return nullptr;
            const bool accepted = platform_.dialogs->confirm("Make " + quoted(folderName) + " a collection?",
                "This folder has no opencollection.yml yet. Vellumbry adds one, and saves requests here as "
                "OpenCollection YAML files (the format Bruno uses).",
                "Make Collection", "Cancel");
            if (!accepted)
                return nullptr;
        }
        try {
            CollectionFiles::saveCollectionFile(APICollection(folderName), folder);
        } catch (const std::exception& error) {
            couldNotOpen(error);
            return nullptr;
        }
    }
    APICollection collection;
    FileStamps files;
    std::optional<std::string> rootProblem;
    try {
        // The stamps of the files read are collected along with the collection, so that the
        // workspace can later tell what was on disk at this moment.
        collection = CollectionFiles::load(folder, &files);
    } catch (const CollectionError& error) {
        // This handler has to stay ahead of the std::exception one, which would also catch a
        // CollectionError and open the folder read-only instead of giving up.
        couldNotOpen(error);
        return nullptr;
    } catch (const std::exception& error) {
        // A root file that does not read (Git's conflict markers, say) still opens, read-only
        // with that problem first: the folder stays remembered and reads again once the file is
        // mended.
        rootProblem = error.what();
        collection = Workspace::unreadable(folder, *rootProblem, readWithoutRoot(folder, &files));
    }
    // What saves killed in the middle of their write left behind; read-only folders are never
    // written, so they hold none of ours.
    if (collection.format == CollectionFormat::openCollection && !rootProblem)
        CollectionFiles::removeStaleTemporaryFiles(folder);
    // The caller's id wins, then the one the library holds for this folder, and only then a new
    // one. Secrets are kept under this id, so a needless new one would leave them out of reach.
    if (!id)
        id = library_.collectionID(folder);
    if (!id) {
        id = Library::newCollectionID();
        library_.setCollectionID(*id, folder);
    }
    // The id must be settled by now, as the workspace is built with it. The collection is moved
    // in, so from here on it is read through the workspace.
    auto workspace = std::make_shared<Workspace>(folder, std::move(collection), *id, *settings_, rootProblem);
    workspace->files().replace(std::move(files));
    // Secrets stored under names move to ids before keepEnvironmentSecretsByName runs. Both steps
    // are left out when the root file didn't read.
    if (byName && !rootProblem)
        migrateNamedSecrets(*workspace);
    if (!rootProblem)
        keepEnvironmentSecretsByName(*workspace);
    // Added to the list before the signal and the library save, which both concern the open
    // workspaces.
    workspaces_.push_back(workspace);
    watchFolders(*workspace);
    emit workspacesChanged();
    if (create)
        library_.save(openWorkspaces());
    selectFirstRequest(*workspace);
    const auto& problems = workspace->collection().problems;
    if (create && !problems.empty()) {
        std::string lines;
        // At most eight problems are listed, so that the alert stays short: with ten, those at
        // indices 0 to 7 appear.
        for (std::size_t index = 0; index < problems.size() && index < 8; ++index)
            lines += (index ? "\n" : "") + problems[index];
        raise("Some files weren\u2019t opened", lines);
    }
    restoreKeptEdits(*workspace);
    return workspace.get();
}

// Handles a path named by another app. It is opened without a question only if it is open already
// or matches a folder the library remembers as unavailable; otherwise the user decides in a folder
// dialog.
void AppModel::openRequestedFolder(const std::string& path)
{
    for (const auto& open : workspaces_) {
        // The path is compared as text with the standardized root, so another spelling of the same
        // folder goes on to the steps below.
        if (standardized(open->root()).string() == path) {
            selectFirstRequest(*open);
            return;
        }
    }
    for (const QJsonValue& entry : library_.unavailable()) {
        const QJsonValue bookmark = entry.toObject().value("bookmark");
        if (!bookmark.isString())
            continue;
        const std::filesystem::path stored = bookmark.toString().toStdString();
        std::error_code error;
        // A remembered folder counts only if it is a directory again. The error_code form makes a
        // path that can't be queried read as absent rather than throw.
        if (std::filesystem::is_directory(stored, error) && standardized(Library::canonical(stored)).string() == path) {
            openFolder(Library::canonical(stored));
            return;
        }
    }
    const std::filesystem::path requested(path);
    const auto chosen = platform_.dialogs->chooseFolder({ "Open",
        "Another app asked Vellumbry to open " + quoted(lastComponent(requested))
            + ". Click Open to allow it (Vellumbry only reads folders you choose).",
        false, requested });
    // What opens is the folder the user picked, which need not be the one requested.
    if (chosen)
        openFolder(*chosen);
}

void AppModel::addPrefilledRequest(const RequestPrefill& prefill)
{
    Workspace* current = currentWorkspace();
    if (!current) {
        showNotice("Open a collection first, then use the link again.");
        chooseCollectionFolder();
        return;
    }
    if (current->isReadOnly()) {
        refuseReadOnly(*current);
        return;
    }
    // A link is outside input: nothing is written until the user has seen what it would add.
    const std::shared_ptr<Workspace> target = sharedWorkspace(*current);
    // The method and address come from the link, so they pass through visibleText before being
    // shown. The shared pointer above keeps the workspace alive while the dialog is up, even if it
    // leaves workspaces_.
    const auto answer = platform_.dialogs->ask("Add a request from a link?",
        "Another app asked Vellumbry to add this request to " + quoted(target->collection().name) + ":\n\n"
            + visibleText(prefill.method) + " " + visibleText(prefill.url)
            + "\n\nIt isn\u2019t sent: check it, then send it yourself.",
        { "Add Request", "Cancel" });
    // The question is modal: the collection may have been closed while it was up.
    if (answer != 0 || !workspace(target->id()))
        return;
    APIRequest request = prefill.request();
    // The folder is worked out after the question, and the id depends on it and on the request's
    // name. The sequence number puts the request last: in a folder with 3 items it gets 4.
    const std::string folderID = targetFolderID(*target);
    request.id = CollectionFiles::availableRequestFileName(request.name, folderID, target->root());
    request.seq = static_cast<double>(items(folderID, *target).size() + 1);
    addRequest(std::move(request), *target, folderID);
    showNotice("Filled in from a link. Check it, then send it yourself.");
}

// Moves secrets from scopes built on names to scopes built on ids. For a collection "Shop" with an
// environment "Dev", the scope "Shop/Dev" becomes the workspace's secret id, a slash and the
// environment's id. Each move catches its own failure, so one that fails doesn't stop the rest.
void AppModel::migrateNamedSecrets(Workspace& workspace)
{
    const APICollection& collection = workspace.collection();
    const auto move = [&](const std::string& from, const std::string& to) {
        if (from == to)
            return;
        try {
            secrets_->move(from, to);
        } catch (const SecretStoreError& error) {
            // The values stay under the old scope (the store moves each before deleting it), so
            // a later opening can try again; the user learns why nothing shows.
            raise("Couldn\u2019t move secrets to your keyring", error.what());
        }
    };
    move(collection.name, workspace.secretID());
    for (const APIEnvironment& environment : collection.environments)
        move(collection.name + "/" + environment.name, workspace.secretID() + "/" + environment.id);
}

// Explains why a workspace can't be edited. A root file that doesn't read is checked first,
// because the remedy there is mending it, and no conversion is offered. Otherwise the alert
// carries the action that converts the collection.
void AppModel::refuseReadOnly(Workspace& workspace)
{
    if (workspace.rootProblem()) {
        setAlert(AppAlert(quoted(workspace.collection().name) + " can\u2019t be changed now",
            "Its opencollection.yml doesn\u2019t read (" + *workspace.rootProblem()
                + "). Mend the file; Vellumbry reads the folder again as soon as it changes."));
        return;
    }
    const std::string name = quoted(workspace.collection().name);
    const std::string title = workspace.collection().format == CollectionFormat::bru
        ? name + " is a .bru collection"
        : name + " is a single bundled file";
    setAlert(AppAlert(title,
        "Vellumbry sends its requests but saves only OpenCollection YAML, one file per request. Convert it to make "
        "an editable copy (Bruno 3 opens it too). The original stays as it is.",
        convertAction(workspace)));
}

// Finds where a new request goes: the selected folder, or the folder of the selected request, so
// "users/get.yml" gives "users". An empty string means the top level, and is also the answer when
// the selection is in another workspace.
std::string AppModel::targetFolderID(const Workspace& workspace) const
{
    if (!selection_ || selection_->workspace != workspace.id())
        return {};
    if (const auto folder = selection_->folderID())
        return *folder;
    if (const auto request = selection_->requestID()) {
        const auto slash = request->rfind('/');
        return slash == std::string::npos ? std::string() : request->substr(0, slash);
    }
    return {};
}

// Expects the request to have its final id already. The request goes into a copy of the
// collection, which then replaces the current one, before it is saved and selected.
void AppModel::addRequest(APIRequest request, Workspace& workspace, const std::string& folderID)
{
    APICollection collection = workspace.collection();
    // Copied now because the request is moved away on the next line, and its id is still needed
    // for saving and selecting.
    const std::string id = request.id;
    insertInReadOrder(collection, CollectionItem(std::move(request)), folderID);
    setCollection(workspace, std::move(collection));
    if (!folderID.empty())
        workspace.expand(folderID);
    saveRequest(id, workspace, true);
    setSelection(Selection { workspace.id(), std::string(Selection::requestPrefix) + id });
    goToURL();
}

// The saving at the start covers pending edits while the workspace is still listed. A workspace
// that isn't in the list ends the call right after that.
void AppModel::closeWorkspace(Workspace& workspace)
{
    saveAll();
    // Keeps the workspace alive until its state is released, whoever else still holds it.
    std::shared_ptr<Workspace> closing;
    for (auto open = workspaces_.begin(); open != workspaces_.end(); ++open) {
        if ((*open)->id() == workspace.id()) {
            closing = *open;
            workspaces_.erase(open);
            break;
        }
    }
    if (!closing)
        return;
    watcher_->unwatch(closing->id());
    // A check still waiting on its timer would otherwise fire for a workspace that is gone.
    if (const auto timer = checkTimers_.find(closing->id()); timer != checkTimers_.end()) {
        platform_.timers->cancel(timer->second);
        checkTimers_.erase(timer);
    }
    // Its edits kept aside wait in the app's data for the collection to open again.
    storeKeptEdits(*closing, true);
    // Must follow storeKeptEdits, which needs these entries in memory to write them out.
    std::erase_if(keptEdits_, [&](const KeptEdit& kept) { return kept.workspace == closing->id(); });
    std::erase_if(keptSheetDrafts_, [&](const SheetDraft& kept) { return kept.workspace == closing->id(); });
    std::erase_if(sheetDrafts_, [&](const auto& open) { return open.second.workspace == closing->id(); });
    owedReads_.erase(closing->id());
    releaseRequestState(*closing, [](const std::string&) { return true; });
    if (pendingScripts_ && pendingScripts_->workspace == closing) {
        pendingScripts_.reset();
        emit pendingScriptsChanged();
    }
    emit workspacesChanged();
    // Saved after the removal, so the library's list no longer counts this workspace.
    library_.save(openWorkspaces());
    if (selection_ && selection_->workspace == closing->id()) {
        setSelection(std::nullopt);
        ensureSelection();
    }
}

void AppModel::reload(Workspace& workspace)
{
    // Each held edit is written only while its file is unchanged on disk; the others go aside.
    saveAll();
    FolderRead read = readFolder(workspace.root());
    // A root file that doesn't read is reported, yet the read is still applied below. The message
    // comes first because applyRead takes the read over.
    if (read.rootProblem)
        raise("Couldn\u2019t reload " + quoted(workspace.collection().name), *read.rootProblem);
    applyRead(workspace, std::move(read));
}

// Without an item, the collection's own folder is shown. Request and folder ids are paths relative
// to the root, so "users/get.yml" is simply appended to it.
void AppModel::revealInFinder(const Workspace& workspace, const std::optional<std::string>& item)
{
    const Selection named { workspace.id(), item.value_or(std::string(Selection::collectionItem)) };
    std::filesystem::path target = workspace.root();
    if (const auto request = named.requestID())
        target /= *request;
    else if (const auto folder = named.folderID())
        target /= *folder;
    platform_.desktop->reveal(target);
}

}  // namespace vellumbry::app
