/*
 * Turns an open collection into a new folder of OpenCollection YAML, copies requests as cURL or
 * code, imports cURL commands and links files the user picks. Conversion settles the keyring
 * first, then writes the files, then records the new collection ID and reopens the collection from
 * the new folder. Copying prepares a request without sending it and masks the environment's
 * secrets, while importing goes the other way and adds a parsed request to the current workspace.
 * Dialogs can outlast a workspace, so the methods hold a shared pointer or look the workspace up
 * again by ID afterwards.
 */
#include "AppModel.h"

#include "CollectionFilePicker.h"
#include "NoticeNames.h"

#include "base/AtomicFile.h"
#include "building/EnvironmentSecrets.h"
#include "building/RequestBuilder.h"
#include "curl/CurlReader.h"
#include "curl/CurlWriter.h"
#include "curl/SnippetRenderers.h"
#include "storage/CollectionFiles.h"

#include <QPointer>

namespace vellumbry::app {

namespace {

std::string curlyQuoted(std::string_view name)
{
    return "\u201C" + std::string(name) + "\u201D";
}

// “a”, “b” and “c”.
std::string listed(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0)
            text += index + 1 == words.size() ? " and " : ", ";
        text += curlyQuoted(words[index]);
    }
    return text;
}

std::string lastComponent(const std::filesystem::path& folder)
{
    // A trailing slash survives normalizing and leaves the filename empty, so "/work/api/" takes
    // its name from the parent path and gives "api", just as "/work/api" does.
    const auto normal = folder.lexically_normal();
    return (normal.has_filename() ? normal.filename() : normal.parent_path().filename()).string();
}

std::string movedSentence(std::size_t moved)
{
    // One suffix serves both nouns: 1 gives "1 password and token", 2 gives "2 passwords and
    // tokens".
    const std::string s = moved == 1 ? "" : "s";
    return std::to_string(moved) + " password" + s + " and token" + s + " went to your keyring, not the files.";
}

// What the notice says of the old folder's other files, which came along into the new one.
std::string otherFilesSentences(const CollectionFiles::CopiedFiles& copied)
{
    std::string text;
    if (copied.copied > 0) {
        text += " " + std::to_string(copied.copied) + (copied.copied == 1 ? " other file" : " other files")
            + " of the old folder came along (everything but .git, node_modules and the .bru files).";
    }
    if (!copied.failed.empty()) {
        // The subtraction is unsigned and front() needs an element, so both rely on the check
        // above. With three failures, more is 2: the first file is named and the sentence goes on
        // "and 2 more couldn’t be copied; they stay in the old folder."
        const std::size_t more = copied.failed.size() - 1;
        text += " " + quotedNoticeName(copied.failed.front())
            + (more == 0 ? " couldn\u2019t be copied; it"
                         : " and " + std::to_string(more) + " more couldn\u2019t be copied; they")
            + " stay in the old folder.";
    }
    if (copied.leftEnvironmentFile)
        text += " Its .env file stayed behind, with its secrets.";
    return text;
}

// Every value stored under the scope is deleted; what the keyring refuses stays behind.
void forgetScope(SecretStore& store, const std::string& scope)
{
    // The try surrounds the whole loop, so the first refusal ends it and the names after it stay
    // too.
    try {
        for (const std::string& name : store.names(scope))
            store.set(std::nullopt, name, scope);
    } catch (const SecretStoreError&) {
        // Only reached after a failed conversion the user is already told about; the values
        // stay under a collection ID that nothing records, and no file names them.
    }
}

} // namespace

// Finds the model's owning pointer for a workspace by ID. Callers that hold the result keep the
// object alive across a modal dialog or closeWorkspace; null means the workspace is no longer
// open.
std::shared_ptr<Workspace> AppModel::sharedWorkspace(const Workspace& workspace) const
{
    for (const auto& open : workspaces_) {
        if (open->id() == workspace.id())
            return open;
    }
    return nullptr;
}

AppAlert::Action AppModel::convertAction(const Workspace& workspace)
{
    // The alert's button may be pressed after the model or the workspace is gone, so the action
    // captures a guarded pointer and an ID instead of references, and does nothing if either
    // lookup fails.
    return { "Convert\u2026", [model = QPointer<AppModel>(this), id = workspace.id()] {
                if (!model)
                    return;
                if (Workspace* target = model->workspace(id))
                    model->convertCollection(*target);
            } };
}

void AppModel::convertCollection(Workspace& workspace)
{
    // Held until the end, because closeWorkspace drops the collection before this method has
    // finished.
    const std::shared_ptr<Workspace> old = sharedWorkspace(workspace);
    if (!old)
        return;
    const auto folder = askForNewFolder(lastComponent(old->root()) + " (YAML)", "Convert",
        "Vellumbry writes the collection as OpenCollection YAML into a new folder. The old files stay as they are.");
    // No folder means the user cancelled. The second test catches a workspace that was closed
    // while the dialog was open.
    if (!folder || !this->workspace(old->id()))
        return;

    // The copy is made of the files as they are now.
    if (CollectionFiles::mayHaveChanged(old->root(), old->files()))
        rereadFolder(*old);
    // Taken after any reread and left unchanged: the old environment scopes are worked out from
    // it, while scrubbed is the copy that gets written.
    const APICollection original = old->collection();
    APICollection scrubbed = original;
    const SecretScrubber::Result taken = SecretScrubber::scrub(scrubbed, storedValues(old->secretID()));

    // The keyring before the files: a file never names a value that was not stored, and a value
    // the keyring refuses is written into its file rather than lost. Until the files are written
    // the environments keep their old ids; their scopes follow the files they are written to.
    const std::string id = Library::newCollectionID();
    // Refusals are gathered instead of ending the conversion, and are shown once the new folder is
    // open.
    std::vector<std::string> keyringFailures;
    // The scope depends on the collection passed in, so the same index can give one scope for
    // scrubbed and another for written.
    const auto environmentScope = [&](const APICollection& collection, std::size_t index) {
        return EnvironmentSecrets::scope(collection.environments, index, id);
    };
    try {
        secrets_->copy(old->secretID(), id);
        for (std::size_t index = 0; index < scrubbed.environments.size(); ++index)
            secrets_->copy(EnvironmentSecrets::scope(original.environments, index, old->secretID()),
                environmentScope(scrubbed, index));
    } catch (const SecretStoreError& error) {
        // The values stay under the old collection, whose folder and keyring entries are kept.
        keyringFailures.push_back(error.what());
    }
    const SecretScrubber::CommitReport report = moveSecretsToKeychain(taken, scrubbed, original, id);

    APICollection written;
    CollectionFiles::CopiedFiles copied;
    try {
        std::filesystem::create_directories(*folder);
        written = CollectionFiles::save(scrubbed, *folder);
        copied = CollectionFiles::copyOtherFiles(original, old->root(), *folder);
    } catch (const std::exception& error) {
        // Nothing has touched the old workspace yet, so it stays open as it was. Only the keyring
        // entries made under the new ID and its environment scopes need taking back.
        raise("Couldn\u2019t convert " + curlyQuoted(original.name), error.what());
        forgetScope(*secrets_, id);
        for (std::size_t index = 0; index < scrubbed.environments.size(); ++index)
            forgetScope(*secrets_, environmentScope(scrubbed, index));
        return;
    }
    // Saving may give an environment another ID. Its values then have to move to the scope of the
    // written one, or they would not be found under the ID in the files. Environments are paired
    // by index, and equal scopes need no move.
    for (std::size_t index = 0; index < scrubbed.environments.size() && index < written.environments.size(); ++index) {
        if (environmentScope(scrubbed, index) == environmentScope(written, index))
            continue;
        try {
            secrets_->move(environmentScope(scrubbed, index), environmentScope(written, index));
        } catch (const SecretStoreError& error) {
            keyringFailures.push_back(error.what());
        }
    }

    // The ID has to be the one the secrets were just stored under, so it is tied to the folder
    // before the collection is opened with it.
    library_.setCollectionID(id, *folder);
    // Trust is kept by ID, so a collection whose scripts were trusted would lose that trust under
    // its new ID.
    if (trustsScripts(old->secretID()))
        trustScripts(id);
    closeWorkspace(*old);
    openCollection(*folder, true, id);
    std::string notice = "Converted. The new folder has OpenCollection YAML you can edit.";
    notice += otherFilesSentences(copied);
    if (!report.stored.empty())
        notice += " " + movedSentence(report.stored.size());
    showNotice(notice);
    reportCommit(report, std::nullopt);
    // Shows the first refusal only, and only if the commit itself succeeded.
    if (report.succeeded() && !keyringFailures.empty())
        raise("Couldn\u2019t store secrets in your keyring",
            keyringFailures.front() + " The old collection still has its secrets in your keyring.");
}

SecretScrubber::CommitReport AppModel::moveSecretsToKeychain(const SecretScrubber::Result& result,
    APICollection& collection, const APICollection& original, const std::string& scope)
{
    return SecretScrubber::commit(*secrets_, scope, result, collection, original);
}

std::vector<std::string> AppModel::environmentSecretNames(const Workspace& workspace) const
{
    // With no environment chosen, or an ID that matches none, there are no names. Disabled
    // variables and those not marked secret are left out.
    const auto& chosen = workspace.environmentID();
    if (!chosen)
        return {};
    for (const APIEnvironment& environment : workspace.collection().environments) {
        if (environment.id != *chosen)
            continue;
        std::vector<std::string> names;
        for (const Variable& variable : environment.variables) {
            if (variable.enabled && variable.secret)
                names.push_back(variable.name);
        }
        return names;
    }
    return {};
}

void AppModel::copyAsCurl(const APIRequest& request, Workspace& workspace)
{
    copyRequest(request, std::nullopt, workspace);
}

void AppModel::copySnippet(const APIRequest& request, SnippetLanguage language, Workspace& workspace)
{
    copyRequest(request, language, workspace);
}

void AppModel::copyRequest(const APIRequest& request, std::optional<SnippetLanguage> language, Workspace& workspace)
{
    RunInput input = makeRunInput(request, workspace, false);
    // Maps the chosen environment's secrets to placeholders, which the generated text carries in
    // place of the values.
    const Snippet::SecretMap secrets = Snippet::maskSecrets(input.context, environmentSecretNames(workspace));
    // Copying must not run the request's scripts, so they are switched off before it is prepared.
    input.scriptsEnabled = false;
    const RunOutcome outcome = RequestRunner::prepareNow(input).first;
    const std::string form = language ? std::string(title(*language)) : std::string();
    if (!outcome.prepared) {
        raise(language ? "Couldn\u2019t make the " + form + " code" : "Couldn\u2019t make the cURL command",
            outcome.error.value_or(""));
        return;
    }
    platform_.desktop->copyText(
        language ? Snippet::code(*outcome.prepared, *language, secrets) : Curl::command(*outcome.prepared, secrets));
    std::string notice = "Copied " + quotedNoticeName(request.name) + " as "
        + (language ? form + "." : std::string("cURL, with its variables filled in."));
    if (!secrets.empty())
        notice += " Keyring secrets stay as {{name}} placeholders.";
    showNotice(notice);
}

std::optional<std::string> AppModel::importCurl(const std::string& text)
{
    // Returned text is an error for the caller to show. An empty result means there is nothing
    // more to say, which covers a read-only collection too, since refuseReadOnly has dealt with
    // it.
    Workspace* target = currentWorkspace();
    if (!target) {
        newCollection();
        target = currentWorkspace();
    }
    // Making a collection may still leave no current workspace, so this is tested again.
    if (!target)
        return "Open or make a collection first.";
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return std::nullopt;
    }
    Curl::Reading reading;
    try {
        reading = Curl::read(text);
    } catch (const Curl::ImportError& error) {
        return error.what();
    }
    APIRequest& request = reading.request;
    // Copied because the request is moved away before the notice needs its name.
    const std::string name = request.name;
    const std::string folderID = targetFolderID(*target);
    request.id = CollectionFiles::availableRequestFileName(request.name, folderID, target->root());
    // Puts the request last: in a folder with three items it gets 4.
    request.seq = static_cast<double>(items(folderID, *target).size() + 1);
    addRequest(std::move(request), *target, folderID);
    if (!reading.leftOut.empty())
        showNotice("Imported " + curlyQuoted(name) + ", leaving out " + listed(reading.leftOut) + ".");
    return std::nullopt;
}

std::vector<CollectionItem> AppModel::items(const std::string& folderID, const Workspace& workspace) const
{
    // An empty ID stands for the collection's root, and an unknown folder gives an empty list.
    if (folderID.empty())
        return workspace.collection().items;
    if (const APIFolder* folder = workspace.collection().folder(folderID))
        return folder->items;
    return {};
}

std::optional<std::string> AppModel::pickFileForCollection(const Workspace& workspace)
{
    // Kept: the workspace may be closed while the panel is open.
    const std::shared_ptr<Workspace> held = sharedWorkspace(workspace);
    const std::filesystem::path root = workspace.root();
    // The qualifier picks the free function; unqualified, the name would find this member.
    const auto chosen = app::pickFileForCollection(root, *platform_.dialogs, library_);
    if (chosen)
        rememberPickedFile(workspace, *chosen);
    return chosen;
}

void AppModel::rememberPickedFile(const Workspace& workspace, const std::string& path)
{
    // A path inside the collection is relative: every clone may send it.
    if (!RequestBuilder::isOutsidePath(path))
        return;
    // Remembered under the collection's secret ID as a full file URL. If that can't be stored, the
    // user is told and the picked path still goes back to the caller.
    try {
        pickedFiles_.remember(workspace.secretID(), RequestBuilder::fileURL(path, workspace.root()));
    } catch (const FileError& error) {
        raise("Couldn\u2019t remember the file you chose",
            std::string(error.what()) + " Vellumbry sends it until it quits, and asks about it again after that.");
    }
}

void AppModel::relinkFile(const std::string& oldPath, const std::string& requestID, Workspace& workspace)
{
    const std::shared_ptr<Workspace> target = sharedWorkspace(workspace);
    if (!target)
        return;
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return;
    }
    if (!target->collection().request(requestID))
        return;
    // Calls the free function, not the member, so the file is remembered only once the request is
    // known to be still there.
    const auto chosen = app::pickFileForCollection(target->root(), *platform_.dialogs, library_);
    // The panel is modal: the request, or its whole collection, may have gone meanwhile.
    const APIRequest* current = this->workspace(target->id()) ? target->collection().request(requestID) : nullptr;
    if (!chosen || !current)
        return;
    rememberPickedFile(*target, *chosen);
    // Changes are made on a copy and handed over whole by updateRequest. Every body file and
    // multipart entry with the old path is switched, so a file used twice is relinked in both
    // places.
    APIRequest relinked = *current;
    for (FileVariant& file : relinked.body.files) {
        if (file.path == oldPath)
            file.path = *chosen;
    }
    for (MultipartField& field : relinked.body.multipart) {
        for (std::string& path : field.files) {
            if (path == oldPath)
                path = *chosen;
        }
    }
    updateRequest(relinked, *target);
    saveRequest(requestID, *target, true);
    RunState& state = runState(requestID, *target);
    // The last run's error and unreadable file no longer fit the new path, so both are cleared and
    // the views are told.
    state.error.reset();
    state.unreadableFile.reset();
    emit state.changed();
}

void AppModel::chooseMCPBundleFolder()
{
    const auto folder = platform_.dialogs->chooseFolder({ "Choose",
        "Choose the folder of a local MCP server (with its package.json, pyproject.toml or program). Vellumbry reads "
        "it and makes a .mcpb bundle that Claude installs with one click; the folder isn\u2019t changed.",
        false, std::nullopt });
    // Cancelling leaves the current sheet alone; the export starts from the sheet, not here.
    if (folder)
        setSheet(Sheet { Sheet::MCPBExport { *folder } });
}

} // namespace vellumbry::app
