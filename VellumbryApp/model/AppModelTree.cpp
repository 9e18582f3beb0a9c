/*
 * Creates, renames, duplicates and trashes the items of a collection, and saves the settings of a
 * folder or of the collection itself. Items are found by ids that are also their paths relative to
 * the collection's root, so changing a file's name can change the id that selection and run state
 * depend on. Most operations write to disk first, then change a copy of the collection and hand it
 * to setCollection, so a failure leaves the model as it was. Read-only workspaces are turned away
 * before anything is written.
 */
#include "AppModel.h"
#include "TreeOrder.h"

#include "KeyringUndo.h"

#include "building/SecretScrubber.h"
#include "storage/CollectionError.h"
#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

    // The items directly in a folder, or at the top for the empty id.
    std::size_t itemCount(const APICollection& collection, const std::string& folderID)
    {
        if (folderID.empty())
            return collection.items.size();
        const APIFolder* folder = collection.folder(folderID);
        // A folder the collection does not know counts as empty, so a caller adding one gets 1 as
        // its seq.
        return folder ? folder->items.size() : 0;
    }

    // The parent part of an id: "a/b/c" gives "a/b", while "c" gives the empty id, which stands
    // for the top of the collection.
    std::string directoryOf(const std::string& id)
    {
        const auto slash = id.rfind('/');
        return slash == std::string::npos ? std::string() : id.substr(0, slash);
    }

    // Strips spaces and tabs at both ends and keeps those inside: in " a b " the first kept index
    // is 1 and the last is 3, so three characters remain. A name of blanks alone becomes empty,
    // which rename refuses.
    std::string trimmed(const std::string& name)
    {
        const auto first = name.find_first_not_of(" \t");
        if (first == std::string::npos)
            return {};
        return name.substr(first, name.find_last_not_of(" \t") - first + 1);
    }

    // The id is chosen by the caller; everything else a new request begins with is decided here by
    // its kind.
    APIRequest starting(RequestKind kind, std::string id)
    {
        switch (kind) {
        case RequestKind::graphql: {
            APIRequest request(std::move(id), "New GraphQL Query", kind, "POST", "");
            request.graphql.query = "query {\n  \n}";
            return request;
        }
        case RequestKind::websocket: {
            APIRequest request(std::move(id), "New WebSocket", kind, "GET", "wss://");
            request.messages = { WSMessage("", WSMessage::Kind::text, "", true) };
            return request;
        }
        case RequestKind::mcp:
            return APIRequest(std::move(id), "New MCP Server", kind, "GET", "");
        // Plain HTTP takes the return after the switch. Without a default case, a compiler with
        // switch warnings can point out a kind added later and not handled here.
        case RequestKind::http:
            break;
        }
        return APIRequest(std::move(id), "New Request", kind, "GET", "");
    }

    // Builds a throwaway request with an empty id just to read its name, so the file name and the
    // shown name come from the same place.
    std::string startingName(RequestKind kind)
    {
        return starting(kind, {}).name;
    }

    // What the tree shows in place of an item that goes: the item after it in its folder, else
    // the one before, else the folder itself (the collection at the top).
    std::string neighbourOf(const APICollection& collection, const std::string& itemID, const std::string& folderID)
    {
        const APIFolder* folder = folderID.empty() ? nullptr : collection.folder(folderID);
        const std::vector<CollectionItem>& items = folder ? folder->items : collection.items;
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const CollectionItem& item) { return item.id() == itemID; });
        // With items A, B and C, losing B gives C and losing C gives B. Losing an only item falls
        // through to the folder. The item must still be in the list when this is asked.
        if (found != items.end() && found + 1 != items.end())
            return (found + 1)->id();
        if (found != items.end() && found != items.begin())
            return (found - 1)->id();
        if (folderID.empty())
            return std::string(Selection::collectionItem);
        return CollectionItem::folderItemID(folderID);
    }

}  // namespace

// Picks the given workspace or else the current one. A null result means the user has already been
// asked for a folder or told about the read-only state, so callers just return.
Workspace* AppModel::writableTarget(Workspace* workspace)
{
    Workspace* target = workspace ? workspace : currentWorkspace();
    if (!target) {
        chooseCollectionFolder();
        return nullptr;
    }
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return nullptr;
    }
    return target;
}

void AppModel::newRequest(RequestKind kind, Workspace* workspace, std::optional<std::string> folder)
{
    Workspace* target = writableTarget(workspace);
    if (!target)
        return;
    // An empty folder id given by the caller means the top level; only an absent one falls back to
    // the target folder.
    const std::string folderID = folder.value_or(targetFolderID(*target));
    APIRequest request = starting(kind,
        CollectionFiles::availableRequestFileName(startingName(kind), folderID, target->root()));
    // One more than the number of items there: in a folder of four the new request gets 5, after
    // items numbered 1 to 4.
    request.seq = static_cast<double>(itemCount(target->collection(), folderID) + 1);
    // A new query opens where it is written, whichever tab the last request showed.
    if (kind == RequestKind::graphql)
        setRequestTab(RequestTab::query);
    addRequest(std::move(request), *target, folderID);
}

// Makes the folder under a free placeholder name, selects it and opens the rename sheet on it, so
// the user names it once it exists.
void AppModel::newFolder(Workspace* workspace, std::optional<std::string> parent)
{
    Workspace* target = writableTarget(workspace);
    if (!target)
        return;
    const std::string parentID = parent.value_or(targetFolderID(*target));
    // The free name comes with its parent's path already.
    APIFolder folder(CollectionFiles::availableFolderName("New Folder", parentID, target->root()), "New Folder");
    folder.seq = static_cast<double>(itemCount(target->collection(), parentID) + 1);
    // The disk comes first: if the folder can't be made, the collection, the selection and the
    // sheet stay untouched.
    try {
        CollectionFiles::saveFolder(folder, target->root(), &target->files());
    } catch (const std::exception& error) {
        raise("Couldn\u2019t make the folder", error.what());
        return;
    }
    watchFolders(*target);
    // The change is made on a copy, which setCollection then takes whole. The folder has to be in
    // the collection before it is expanded and selected below.
    APICollection collection = target->collection();
    insertInReadOrder(collection, CollectionItem(folder), parentID);
    setCollection(*target, std::move(collection));
    target->expand(folder.id);
    const Selection selected { target->id(), CollectionItem::folderItemID(folder.id) };
    setSelection(selected);
    setSheet(Sheet { Sheet::Rename { selected } });
}

// Handles a request, a folder or the collection itself, depending on what the selection holds. The
// request and folder branches return inside the try block, so the code after it is reached only
// for other selections.
void AppModel::rename(const Selection& selection, const std::string& name)
{
    Workspace* target = workspace(selection.workspace);
    const std::string newName = trimmed(name);
    if (!target || newName.empty())
        return;
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return;
    }
    // Runs before the item is looked up, so the rename starts from the collection as the save
    // leaves it, and not from a pointer taken earlier.
    saveAll();
    try {
        if (const auto id = selection.requestID()) {
            const APIRequest* request = target->collection().request(*id);
            if (!request)
                return;
            // The returned request may have a new id, since its file is renamed along with it. The
            // old pointer is not used after this, because setCollection replaces the collection it
            // points into.
            const APIRequest renamed
                = CollectionFiles::renameRequest(*request, newName, target->root(), &target->files());
            APICollection collection = target->collection();
            // Removed under the old id and inserted under the new one; an update by id would not
            // find the item once the id has changed.
            collection.remove(CollectionItem::requestItemID(*id));
            collection.insert(CollectionItem(renamed), directoryOf(renamed.id));
            setCollection(*target, std::move(collection));
            if (renamed.id != *id) {
                // The run state moves to the new id before the old id is released, or the release
                // could take away what should have moved.
                moveRunState(*target, *id, renamed.id);
                // Its connections belong to the old file's request.
                releaseRequestState(*target, [&](const std::string& key) { return key == *id; });
            }
            reload(*target);
            setSelection(Selection { target->id(), CollectionItem::requestItemID(renamed.id) });
            return;
        }
        if (const auto id = selection.folderID()) {
            const APIFolder* folder = target->collection().folder(*id);
            if (!folder)
                return;
            CollectionFiles::renameFolder(*folder, newName, target->root(), &target->files());
            reload(*target);
            const std::string parent = directoryOf(*id);
            // The rename gives back no id here, so after the reload the folder is found by its new
            // name under the same parent. Renaming "a/Old" to "New" looks for a folder named "New"
            // whose id lies directly in "a", whatever its directory is called. The first match is
            // taken.
            for (const APIFolder* candidate : target->collection().allFolders()) {
                if (candidate->name == newName && directoryOf(candidate->id) == parent) {
                    target->expand(candidate->id);
                    setSelection(Selection { target->id(), CollectionItem::folderItemID(candidate->id) });
                    break;
                }
            }
            return;
        }
    } catch (const std::exception& error) {
        raise("Couldn\u2019t rename it", error.what());
        // Refused because the file changed on disk: the file's version comes in.
        checkFolder(target->id());
        return;
    }
    if (selection.item == Selection::collectionItem)
        renameCollection(*target, newName);
}

// Here the model changes before the file, so the catch has to put the old name back.
void AppModel::renameCollection(Workspace& workspace, const std::string& name)
{
    APICollection collection = workspace.collection();
    const std::string oldName = collection.name;
    collection.name = name;
    // Passed as a copy, because the same collection is still needed for the file and for going
    // back on failure.
    setCollection(workspace, collection);
    try {
        CollectionFiles::saveCollectionFile(collection, workspace.root(), &workspace.files());
    } catch (const std::exception& error) {
        collection.name = oldName;
        setCollection(workspace, std::move(collection));
        raise("Couldn\u2019t rename the collection", error.what());
    }
}

// Copies requests only; a selection without a request id is ignored. The copy goes into the same
// folder as the original.
void AppModel::duplicate(const Selection& selection)
{
    Workspace* target = workspace(selection.workspace);
    const auto id = selection.requestID();
    if (!target || !id)
        return;
    const APIRequest* request = target->collection().request(*id);
    if (!request)
        return;
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return;
    }
    APIRequest copy = *request;
    copy.name = request->name + " Copy";
    const std::string directory = directoryOf(request->id);
    copy.id = CollectionFiles::availableRequestFileName(copy.name, directory, target->root());
    // Half a step places the copy between its original and the next item: 3 gives 3.5, before 4. A
    // request without a seq counts as 0, so its copy gets 0.5.
    copy.seq = request->seq.value_or(0) + 0.5;
    copy.source.reset();
    addRequest(std::move(copy), *target, directory);
}

// Trashes the file or folder first and updates the model only when that succeeded. A selection
// inside a trashed folder is matched by the folder's id plus a slash, so trashing "api" takes the
// selection from "api/get" but not from "api2/get".
void AppModel::moveToTrash(const Selection& selection)
{
    Workspace* target = workspace(selection.workspace);
    if (!target || selection.item == Selection::collectionItem)
        return;
    if (target->isReadOnly()) {
        refuseReadOnly(*target);
        return;
    }
    const auto requestID = selection.requestID();
    const auto folderID = selection.folderID();
    if (!requestID && !folderID)
        return;
    const std::string relative = requestID ? *requestID : *folderID;
    try {
        // The unchanged check and the move work inside one callback, so a throw from the check
        // reaches the catch below before anything is moved.
        CollectionFiles::withExistingFile(selection.item, target->root(), [&](const std::filesystem::path& item) {
            // What another program changed since the app read it is not what the user chose to trash.
            if (!CollectionFiles::isUnchanged(target->root(), relative, target->files()))
                throw CollectionError::changedOnDisk(relative);
            platform_.trash.moveToTrash(item);
        });
    } catch (const std::exception& error) {
        raise("Couldn\u2019t move it to the Trash", error.what());
        checkFolder(target->id());
        return;
    }
    // Dropped only after the move succeeded; when it fails, the request is still there and keeps
    // its saving state.
    if (requestID)
        forgetSaving(requestKey(*target, *requestID));
    target->files().forget(relative);
    // The selected item, or one inside the folder that goes, gives way to its neighbour.
    const bool selectionGoes = selection_ && selection_->workspace == selection.workspace
        && (selection_->item == selection.item
            || (folderID
                && (selection_->requestID().value_or("").starts_with(*folderID + "/")
                    || selection_->folderID().value_or("").starts_with(*folderID + "/"))));
    // Found while the item is still in the collection, since its neighbours are known only from
    // its position.
    const std::string neighbour = neighbourOf(target->collection(), selection.item, directoryOf(relative));
    const APIRequest* trashedRequest = requestID ? target->collection().request(*requestID) : nullptr;
    const APIFolder* trashedFolder = folderID ? target->collection().folder(*folderID) : nullptr;
    // The name is copied out now, because both pointers lead into the collection that
    // setCollection is about to replace. An item the model doesn't know is announced by its path.
    const std::string trashedName = trashedRequest ? trashedRequest->name : trashedFolder ? trashedFolder->name : relative;
    APICollection collection = target->collection();
    collection.remove(selection.item);
    setCollection(*target, std::move(collection));
    // Has to follow setCollection, so that the trashed requests already count as missing.
    releaseMissingRequests(*target);
    if (selectionGoes)
        setSelection(Selection { target->id(), neighbour });
    announce("Moved \u201C" + trashedName + "\u201D to the Trash");
}

// No folder id means the collection's own defaults. An id that matches no folder gives empty
// defaults, not the collection's.
RequestDefaults AppModel::requestDefaults(const std::optional<std::string>& folderID, const Workspace& workspace) const
{
    if (!folderID)
        return workspace.collection().defaults;
    if (const APIFolder* folder = workspace.collection().folder(*folderID))
        return folder->defaults;
    return RequestDefaults();
}

// Moves secrets from the new settings to the keyring, writes the file, and then updates the model.
// Without a folder id the settings go to the collection file.
void AppModel::saveSettings(
    RequestDefaults defaults, std::string docs, const std::optional<std::string>& folderID, Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return;
    }
    const std::string scope = workspace.secretID();
    // Keeps the settings as they were entered, because scrubbing works on defaults. The commit
    // needs both forms to leave a refused value literal.
    const RequestDefaults original = defaults;
    // Read before the commit, so the undo below knows what the keyring held.
    const Values stored = storedValues(scope);
    const SecretScrubber::Values pairs = SecretScrubber::scrub(defaults, stored, requestDefaults(folderID, workspace),
        SecretScrubber::referencedNames(workspace.collection(),
            folderID ? SecretScrubber::Part::folder(*folderID) : SecretScrubber::Part::collection()),
        workspace.shadowingNames());
    const KeyringUndo undo(scope, pairs, stored);
    // Stored before the file is written; a value the keyring refuses stays literal in the file.
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, defaults, original);
    // The model takes the new settings only once their file holds them: a failed write leaves
    // both, and the keyring, as they were.
    APICollection collection = workspace.collection();
    try {
        if (folderID) {
            const APIFolder* found = collection.folder(*folderID);
            if (!found)
                return;
            // Edited as a copy and written first; the collection, itself still a local copy, takes
            // it only after the save went through.
            APIFolder folder = *found;
            folder.defaults = defaults;
            folder.docs = docs;
            CollectionFiles::saveFolder(folder, workspace.root(), &workspace.files());
            collection.update(folder);
        } else {
            collection.defaults = defaults;
            collection.docs = docs;
            CollectionFiles::saveCollectionFile(collection, workspace.root(), &workspace.files());
        }
    } catch (const std::exception& error) {
        // The undo gets the commit's report along with the values from before, and the outcome of
        // restoring them is part of the message.
        raiseFailedSave("Couldn\u2019t save the settings", error.what(), undo.restore(*secrets_, report));
        return;
    }
    setCollection(workspace, std::move(collection));
    reportCommit(report, "");
}

}  // namespace vellumbry::app
