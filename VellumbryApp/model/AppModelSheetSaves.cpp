/*
 * Keeps what the user edits in environment and settings sheets as drafts, brings them together
 * with what other programs write to the same files, and saves them. A draft holds the version it
 * started from (base), the user's version (edit) and the file as last seen; when the collection
 * changes, open drafts are rebased on it or pointed at a moved file. Saving compares base, edit
 * and the current file, and asks when both sides changed a field or the file is gone. Changed
 * drafts whose sheet closes wait in keptSheetDrafts_, are written as records, and are asked about
 * one at a time. Secret values go through the keyring store, apart from the file.
 */
#include "AppModel.h"
#include "MergeQuestion.h"

#include "building/MaskedValues.h"
#include "building/SecretScrubber.h"
#include "model/DecodeError.h"
#include "storage/CollectionFiles.h"
#include "storage/OpenCollection.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

std::string quoted(const std::string& text)
{
    return "\u201C" + text + "\u201D";
}

// Null when the collection has no such environment. The result belongs to the collection as it is
// now, so callers look it up again after anything that may reread the folder.
const APIEnvironment* environmentIn(const Workspace& workspace, const std::string& id)
{
    return workspace.collection().environment(id);
}

// No folder ID means the collection itself, so "api/users" gives "api/users/folder.yml" and no ID
// gives "opencollection.yml".
std::string settingsFile(const std::optional<std::string>& folderID)
{
    return folderID ? *folderID + "/folder.yml" : std::string("opencollection.yml");
}

// The question of a sheet whose file went away while it was open: it is made again only when the
// user says so.
AppAlert deletedQuestion(const std::string& file, const std::string& name)
{
    // The actions are left empty here; askAboutKeptSheetDraft fills in what the two buttons run,
    // and other callers hand the question on as it is.
    return AppAlert(quoted(file) + " was deleted outside Vellumbry",
        "Another program deleted the file while you edited " + quoted(name)
            + ", so Vellumbry didn\u2019t make it again. It stays deleted unless you save it again.",
        AppAlert::Action { "Save It Again", {} }, AppAlert::Action { "Leave It Deleted", {} });
}

AppAlert changedQuestion(const std::string& file, const std::string& name, const std::vector<FieldConflict>& conflicts)
{
    return AppAlert(quoted(file) + " changed outside Vellumbry",
        "Another program changed the file while you edited " + quoted(name) + ".\n\n"
            + MergeQuestion::bothChanged(conflicts) + "\n\n" + std::string(MergeQuestion::choices),
        AppAlert::Action { "Keep My Version", {} }, AppAlert::Action { "Keep the File\u2019s Version", {} });
}

// A missing stamp or digest never counts as equal, so two files nothing is known about are not
// taken for the same one.
bool sameBytes(const FileStamp* a, const FileStamp* b)
{
    return a && b && a->digest && b->digest && *a->digest == *b->digest;
}

// Takes copies, so clearing the ID and source here leaves the caller's environments alone. This is
// how a renamed environment is recognized when its bytes can't be compared or differ.
bool sameApartFromID(APIEnvironment a, APIEnvironment b)
{
    for (APIEnvironment* environment : { &a, &b }) {
        environment->id.clear();
        environment->source.reset();
    }
    return a == b;
}

// What names the draft in its question, and the file it is saved in.
struct Named {
    std::string file;
    std::string name;
};

Named named(const AppModel::SheetDraft& draft, const Workspace& workspace)
{
    if (const auto* environment = std::get_if<AppModel::EnvironmentSheetEdit>(&draft.value))
        return { CollectionFiles::environmentFile(environment->base.id), environment->base.name };
    const auto& settings = std::get<AppModel::SettingsSheetEdit>(draft.value);
    if (!settings.folderID)
        return { settingsFile(std::nullopt), workspace.collection().name };
    const APIFolder* folder = workspace.collection().folder(*settings.folderID);
    // The live folder's name comes first, then the one the draft started from, then the last part
    // of the ID. "api/users" gives "users"; an ID without a slash is used whole, because npos + 1
    // wraps round to 0.
    const std::string name = folder ? folder->name
        : settings.base.folder     ? settings.base.folder->name
                                   : settings.folderID->substr(settings.folderID->rfind('/') + 1);
    return { settingsFile(settings.folderID), name };
}

// Kept-edits records: the draft as the file keeps it (anything secret masked) and whole in the
// keyring's part, with the typed secret values.
Tree environmentJSON(const APIEnvironment& environment)
{
    Tree::Array rows;
    for (const Variable& row : environment.variables)
        rows.push_back(row.toJSON());
    // A missing color is written as null, and environmentFrom takes nothing but a string for a
    // color.
    return Tree::object({ { "id", Tree::string(environment.id) }, { "name", Tree::string(environment.name) },
        { "color", environment.color ? Tree::string(*environment.color) : Tree::null() },
        { "variables", Tree::array(std::move(rows)) } });
}

std::optional<APIEnvironment> environmentFrom(const Tree* json)
{
    // Each lookup depends on the one before it, so the single test of rows below covers a missing
    // record, ID, name and variable list alike.
    const std::string* id = json ? (*json)["id"] ? (*json)["id"]->stringValue() : nullptr : nullptr;
    const std::string* name = id && (*json)["name"] ? (*json)["name"]->stringValue() : nullptr;
    const Tree::Array* rows = name && (*json)["variables"] ? (*json)["variables"]->arrayValue() : nullptr;
    if (!rows)
        return std::nullopt;
    APIEnvironment environment(*id, *name);
    if (const Tree* color = (*json)["color"]; color && color->stringValue())
        environment.color = *color->stringValue();
    try {
        // One row that can't be decoded rejects the whole environment. A shortened list would look
        // like rows the user had deleted.
        for (const Tree& row : *rows)
            environment.variables.push_back(Variable::fromJSON(row));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    return environment;
}

// Keyed by row ID and not by variable name, so a value stays with its row while the name is being
// edited.
Tree secretsJSON(const AppModel::SecretValues& values)
{
    Tree::Object pairs;
    for (const auto& [row, value] : values)
        pairs.push_back({ row.text(), Tree::string(value) });
    return Tree::object(std::move(pairs));
}

AppModel::SecretValues secretsFrom(const Tree* json)
{
    AppModel::SecretValues values;
    if (const Tree::Object* pairs = json ? json->pairs() : nullptr) {
        // A pair whose key is no UUID or whose value is no string is skipped, and the others are
        // still read.
        for (const Tree::Pair& pair : *pairs) {
            const auto row = UUID::parse(pair.key);
            if (row && pair.value.stringValue())
                values.emplace(*row, *pair.value.stringValue());
        }
    }
    return values;
}

Tree settingsJSON(const SheetEdits::Settings& settings)
{
    Tree json = Tree::object({ { "defaults", settings.defaults.toJSON() }, { "docs", Tree::string(settings.docs) },
        { "fileExisted", Tree::boolean(settings.fileExisted) } });
    if (settings.folder) {
        // The folder is kept without its items, since the draft is about the folder's own
        // settings. Its ID goes beside it because readFolder takes the ID as a separate argument.
        APIFolder alone = *settings.folder;
        alone.items.clear();
        json.setValue(OpenCollection::writeFolder(alone), "folder");
        json.setValue(Tree::string(alone.id), "folderID");
    }
    return json;
}

std::optional<SheetEdits::Settings> settingsFrom(const Tree* json)
{
    if (!json || !(*json)["defaults"] || !(*json)["docs"] || !(*json)["docs"]->stringValue())
        return std::nullopt;
    SheetEdits::Settings settings;
    try {
        settings.defaults = RequestDefaults::fromJSON(*(*json)["defaults"]);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    settings.docs = *(*json)["docs"]->stringValue();
    const Tree* existed = (*json)["fileExisted"];
    // A record that lacks the field counts as one whose file existed. If the file is missing now,
    // the user is then asked before it is made again.
    settings.fileExisted = !existed || existed->boolValue() != false;
    const Tree* folder = (*json)["folder"];
    const Tree* folderID = (*json)["folderID"];
    if (folder && folderID && folderID->stringValue())
        settings.folder = OpenCollection::readFolder(*folder, *folderID->stringValue());
    return settings;
}

// The masked copy for the file of kept edits.
APIEnvironment masked(APIEnvironment environment)
{
    // The argument is a copy that is scrubbed in place, so the caller keeps the unmasked original
    // to compare with and to put in the keyring's part.
    SecretScrubber::Pass(SecretScrubber::Values {}, {}, true).scrubVariables(environment.variables);
    return environment;
}

SheetEdits::Settings masked(SheetEdits::Settings settings)
{
    SecretScrubber::Pass(SecretScrubber::Values {}, {}, true).scrub(settings.defaults);
    return settings;
}

} // namespace

// Rereads the whole folder when the one file differs from what the workspace last read. This can
// replace the collection and rebase open drafts, so it has to run before the current version is
// looked up.
void AppModel::readInChanged(Workspace& workspace, const std::string& relative)
{
    if (!CollectionFiles::isUnchanged(workspace.root(), relative, workspace.files()))
        rereadFolder(workspace);
}

// Compares three versions: base, edit and what the file holds now. Returns nothing when the edit
// can be merged without asking, a question when the file is gone or the two sides conflict.
std::optional<AppAlert> AppModel::environmentQuestion(
    const APIEnvironment& base, const APIEnvironment& edit, Workspace& workspace)
{
    const std::string file = CollectionFiles::environmentFile(edit.id);
    // What another program wrote since the last look is read in first: the merge is with it.
    readInChanged(workspace, file);
    const APIEnvironment* now = environmentIn(workspace, edit.id);
    if (!now)
        return deletedQuestion(file, base.name);
    const std::vector<FieldConflict> conflicts = SheetEdits::conflicts(base, edit, *now);
    if (conflicts.empty())
        return std::nullopt;
    return changedQuestion(file, base.name, conflicts);
}

// With keepMine the question is skipped, and so is the reread that goes with it. A result with
// neither a saved environment nor a question means the save was refused or didn't happen.
AppModel::EnvironmentSave AppModel::saveEnvironment(
    const APIEnvironment& base, const APIEnvironment& edit, Workspace& workspace, bool keepMine)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return {};
    }
    if (!keepMine) {
        if (std::optional<AppAlert> question = environmentQuestion(base, edit, workspace))
            return { std::nullopt, std::move(question) };
    }
    // Looked up only now, since the question may have reread the folder. When the environment is
    // gone there is nothing to merge with, and the edit is saved whole, which makes it again.
    const APIEnvironment* now = environmentIn(workspace, edit.id);
    return { saveEnvironment(now ? SheetEdits::merged(base, edit, *now) : edit, workspace), std::nullopt };
}

// Reads the settings as the collection has them now. The result serves as a new draft's base and
// edit, as the file last seen, and as the current side of a merge, so the three can be compared
// with one another.
SheetEdits::Settings AppModel::settingsEdit(const std::optional<std::string>& folderID, const Workspace& workspace) const
{
    const APIFolder* folder = folderID ? workspace.collection().folder(*folderID) : nullptr;
    const bool fileExists = workspace.files().find(settingsFile(folderID)) != nullptr;
    // An ID whose folder is gone gives empty docs, not the collection's, so another file's text
    // can't slip into the draft.
    SheetEdits::Settings read { requestDefaults(folderID, workspace),
        folder ? folder->docs : folderID ? "" : workspace.collection().docs, fileExists, std::nullopt };
    // The copy is taken only while folder.yml exists, so that saveSettings can make the file again
    // with what it held. The items are dropped: requests inside the folder are not part of its
    // settings.
    if (folder && fileExists) {
        read.folder = *folder;
        read.folder->items.clear();
    }
    return read;
}

// Saves an edit of a folder's or the collection's settings. The order matters: read in outside
// changes, work out whether the file is gone, ask about that, then ask about conflicts, and merge
// last. Without keepMine an open question puts the edit aside and writes nothing.
void AppModel::saveSettings(const SheetEdits::Settings& base, const SheetEdits::Settings& edit,
    const std::optional<std::string>& folderID, Workspace& workspace, bool keepMine)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return;
    }
    const std::string file = settingsFile(folderID);
    readInChanged(workspace, file);
    const SheetEdits::Settings now = settingsEdit(folderID, workspace);
    const std::string name = folderID ? (workspace.collection().folder(*folderID)
                                                ? workspace.collection().folder(*folderID)->name
                                                : folderID->substr(folderID->rfind('/') + 1))
                                      : workspace.collection().name;
    // A file that vanished counts as gone only if it was there when the edit began. A folder that
    // never had a folder.yml has fileExisted false in both versions, so its first save makes the
    // file without a question.
    const bool gone = (folderID && !workspace.collection().folder(*folderID)) || (base.fileExisted && !now.fileExisted);
    // A field both changed, or the file gone, is asked about: the edit waits aside for the answer
    // (and for the next start, should the app quit first).
    const auto askFirst = [&] {
        // The draft gets a new ID here, because the one it was opened under may already have been
        // erased by saveSettingsDraft.
        keepSheetDraftAside(SheetDraft { UUID::random(), workspace.id(), SettingsSheetEdit { folderID, base, edit, now } });
    };
    if (gone && !keepMine) {
        askFirst();
        return;
    }
    if (gone) {
        // Made again as its file held it: its name, its place among its siblings and what else the
        // file kept come back beside the edit (and its folder with it, if that went too).
        APICollection collection = workspace.collection();
        const APIFolder* present = folderID ? collection.folder(*folderID) : nullptr;
        if (folderID) {
            // The edit has its folder copy only if folder.yml existed when it was read; otherwise
            // a bare folder with the known name stands in.
            APIFolder folder = edit.folder ? *edit.folder : APIFolder(*folderID, name);
            // The copy may still carry the ID from before a move: followSheetMoves changes the
            // draft's folderID but not the ID inside the copy.
            folder.id = *folderID;
            // The copy has no items, so those of the live folder are put back; updating without
            // them would empty the folder in the collection.
            if (present)
                folder.items = present->items;
            if (present) {
                collection.update(folder);
            } else {
                folder.items.clear();
                // The second argument is the parent's ID: "api/users" goes into "api", and
                // "users", which has no slash, goes to the top level under an empty ID.
                collection.insert(CollectionItem(std::move(folder)),
                    folderID->find('/') == std::string::npos ? std::string() : folderID->substr(0, folderID->rfind('/')));
            }
            setCollection(workspace, std::move(collection));
        }
        // The edit is saved as it stands, since no file version is left to merge it with.
        saveSettings(edit.defaults, edit.docs, folderID, workspace);
        return;
    }
    if (!keepMine && !SheetEdits::conflicts(base, edit, now).empty()) {
        askFirst();
        return;
    }
    // With keepMine this is reached even when there are conflicts, and merged settles them without
    // a question.
    const SheetEdits::Settings merged = SheetEdits::merged(base, edit, now);
    saveSettings(merged.defaults, merged.docs, folderID, workspace);
}

// Opens a draft for a sheet and returns its ID, or nothing if the environment doesn't exist. Base,
// edit and the file last seen all start as the same version, so the draft begins unchanged.
std::optional<UUID> AppModel::takeUpEnvironment(Workspace& workspace, const std::string& environmentID)
{
    const APIEnvironment* found = environmentIn(workspace, environmentID);
    if (!found)
        return std::nullopt;
    EnvironmentSheetEdit edit { *found, *found, {}, {}, *found, false };
    try {
        edit.secrets = EnvironmentDraft::load(*found, secrets_->values(environmentSecretScope(workspace, found->id)));
    } catch (const SecretStoreError&) {
        // Without the stored values a save would take the empty fields for deletions.
        edit.secretsUnread = true;
        edit.secrets = EnvironmentDraft::load(*found, {});
    }
    // Remembers the secret values as they were read, beside the ones the sheet goes on to change.
    edit.secretsRead = edit.secrets;
    SheetDraft draft { UUID::random(), workspace.id(), std::move(edit) };
    const UUID id = draft.id;
    sheetDrafts_.emplace(id, std::move(draft));
    // insert reports whether the workspace was new to the set, so there is one connection per
    // workspace however many sheets open. A second one would run followSheetFiles twice for each
    // change. The ID is captured, not the workspace, and is looked up again on every call.
    if (sheetFilesFollowed_.insert(workspace.id()).second)
        connect(&workspace, &Workspace::collectionChanged, this, [this, id = workspace.id()] { followSheetFiles(id); });
    return id;
}

// Like takeUpEnvironment, but a missing folder or file is no failure: settingsEdit gives values
// for it, with fileExisted telling that the file isn't there.
UUID AppModel::takeUpSettings(Workspace& workspace, const std::optional<std::string>& folderID)
{
    const SheetEdits::Settings read = settingsEdit(folderID, workspace);
    SheetDraft draft { UUID::random(), workspace.id(), SettingsSheetEdit { folderID, read, read, read } };
    const UUID id = draft.id;
    sheetDrafts_.emplace(id, std::move(draft));
    if (sheetFilesFollowed_.insert(workspace.id()).second)
        connect(&workspace, &Workspace::collectionChanged, this, [this, id = workspace.id()] { followSheetFiles(id); });
    return id;
}

// Null for an unknown ID. The pointer leads into sheetDrafts_, so it must not be kept past a save,
// drop or leave that erases the draft.
const AppModel::SheetDraft* AppModel::sheetDraft(const UUID& id) const
{
    const auto found = sheetDrafts_.find(id);
    return found == sheetDrafts_.end() ? nullptr : &found->second;
}

// Takes the sheet's whole current state in place of the last one. The base stays untouched,
// because the difference between the two is what a save counts as the user's change. An unknown ID
// or a settings draft is ignored.
void AppModel::editEnvironmentDraft(const UUID& id, APIEnvironment edit, SecretValues secrets)
{
    const auto found = sheetDrafts_.find(id);
    auto* environment = found == sheetDrafts_.end() ? nullptr : std::get_if<EnvironmentSheetEdit>(&found->second.value);
    if (!environment)
        return;
    // The file's name is the draft's, whatever the sheet last saw.
    edit.id = environment->base.id;
    environment->edit = std::move(edit);
    environment->secrets = std::move(secrets);
}

void AppModel::editSettingsDraft(const UUID& id, RequestDefaults defaults, std::string docs)
{
    const auto found = sheetDrafts_.find(id);
    auto* settings = found == sheetDrafts_.end() ? nullptr : std::get_if<SettingsSheetEdit>(&found->second.value);
    if (!settings)
        return;
    // Just these two fields come from the sheet. The edit's folder copy and fileExisted stay as
    // they were read, and saveSettings needs that copy to make a deleted file again.
    settings->edit.defaults = std::move(defaults);
    settings->edit.docs = std::move(docs);
}

// Runs on each change of the workspace's collection and brings its open drafts up to date with the
// files. It does nothing while a draft's own save is under way, because commitEnvironment sets
// base, edit and fileSeen itself afterwards.
void AppModel::followSheetFiles(const UUID& workspaceID)
{
    Workspace* target = workspace(workspaceID);
    if (!target || target->isReadOnly() || savingSheetDraft_)
        return;
    // The IDs are gathered first and the signals sent after the loop, so a receiver that opens or
    // closes a sheet can't change sheetDrafts_ while it is being walked.
    std::vector<UUID> changed;
    for (auto& [id, draft] : sheetDrafts_) {
        if (draft.workspace != workspaceID)
            continue;
        if (auto* settings = std::get_if<SettingsSheetEdit>(&draft.value)) {
            const SheetEdits::Settings now = settingsEdit(settings->folderID, *target);
            // The collection also changes for reasons that have nothing to do with this draft;
            // comparing with the version last seen keeps the sheet from being refreshed then.
            if (now == settings->fileSeen)
                continue;
            settings->fileSeen = now;
            changed.push_back(id);
            // A file gone takes nothing of the draft with it: every field stays as it is until a
            // save asks whether to make the file again.
            if (!now.fileExisted && settings->base.fileExisted)
                continue;
            SheetEdits::Rebased<SheetEdits::Settings> rebased = SheetEdits::rebased(settings->base, settings->edit, now);
            // Base and edit are replaced together. Moving one alone would make the file's change
            // look like the user's, or the user's like none.
            settings->base = std::move(rebased.base);
            settings->edit = std::move(rebased.edit);
            continue;
        }
        auto& environment = std::get<EnvironmentSheetEdit>(draft.value);
        const APIEnvironment* now = environmentIn(*target, environment.base.id);
        if (!now) {
            // An empty fileSeen marks the file as gone, so the sheet hears of it once and not on
            // every later change. If the environment comes back, the empty value lets it through
            // the comparison below.
            if (environment.fileSeen) {
                environment.fileSeen.reset();
                changed.push_back(id);
            }
            continue;
        }
        if (environment.fileSeen && *now == *environment.fileSeen)
            continue;
        environment.fileSeen = *now;
        changed.push_back(id);
        SheetEdits::Rebased<APIEnvironment> rebased = SheetEdits::rebased(environment.base, environment.edit, *now);
        environment.base = std::move(rebased.base);
        environment.edit = std::move(rebased.edit);
        // Secret rows the file brought show their stored values.
        const auto unknown = [&](const Variable& row) { return row.secret && !environment.secrets.contains(row.id); };
        // The keyring is asked only when some row needs a value.
        if (std::none_of(environment.edit.variables.begin(), environment.edit.variables.end(), unknown))
            continue;
        try {
            const Values stored = secrets_->values(environmentSecretScope(*target, environment.base.id));
            for (const Variable& row : environment.edit.variables) {
                if (!unknown(row))
                    continue;
                const auto value = stored.find(row.name);
                // The keyring keeps values by variable name and the draft by row ID. A name with
                // nothing stored gives an empty value, which makes the row known.
                environment.secrets[row.id] = value == stored.end() ? std::string() : value->second;
                // The same value goes into secretsRead, so it counts as read and not as typed by
                // the user.
                environment.secretsRead[row.id] = environment.secrets[row.id];
            }
        } catch (const SecretStoreError&) {
            // The rows show no value; a save reads the keyring again.
        }
    }
    for (const UUID& id : changed)
        emit sheetDraftChanged(id);
}

// Points drafts at their file's new name when it was moved outside the app. It compares the
// collection the workspace still has with the one just read, so it must run before the new one
// takes its place.
void AppModel::followSheetMoves(
    const Workspace& workspace, const FolderRead& read, const std::map<std::string, std::string>& environmentMoves)
{
    if (!read.collection)
        return;
    const APICollection& before = workspace.collection();
    const APICollection& after = *read.collection;
    // Returns true when the draft was pointed at a new ID, so that its sheet is told or its record
    // is written again.
    const auto follow = [&](SheetDraft& draft) -> bool {
        if (draft.workspace != workspace.id())
            return false;
        if (auto* environment = std::get_if<EnvironmentSheetEdit>(&draft.value)) {
            const std::string& id = environment->base.id;
            // Follows only what this read takes away: an environment that is still there has not
            // moved, and one that was already missing before has nothing to compare with.
            if (after.environment(id) || !environmentIn(workspace, id))
                return false;
            const APIEnvironment& seen = environment->fileSeen ? *environment->fileSeen : environment->base;
            std::vector<std::string> candidates;
            // Candidates are environments new in this read with the same bytes or the same content
            // apart from the ID. If "dev" goes and "test" comes with equal content, the draft
            // follows to "test"; if "test" and "test2" both match, it stays with "dev" and later
            // counts as deleted.
            for (const APIEnvironment& other : after.environments) {
                if (environmentIn(workspace, other.id))
                    continue;
                if (sameBytes(workspace.files().find(CollectionFiles::environmentFile(id)), read.files.find(CollectionFiles::environmentFile(other.id)))
                    || sameApartFromID(seen, other))
                    candidates.push_back(other.id);
            }
            // Moved and changed in one commit (a new name inside), as Git tells a rename.
            if (const auto moved = environmentMoves.find(id); candidates.empty() && moved != environmentMoves.end())
                candidates.push_back(moved->second);
            // A copy beside a move is no move the app can tell.
            if (candidates.size() != 1)
                return false;
            // All the versions get the new ID together, or the ID itself would show up as a
            // difference between them. editEnvironmentDraft then takes it from the base for every
            // later edit.
            environment->base.id = candidates.front();
            environment->edit.id = candidates.front();
            if (environment->fileSeen)
                environment->fileSeen->id = candidates.front();
            return true;
        }
        auto& settings = std::get<SettingsSheetEdit>(draft.value);
        // The collection's own settings have no folder ID and a fixed file name, so they can't
        // move.
        if (!settings.folderID || after.folder(*settings.folderID) || !before.folder(*settings.folderID))
            return false;
        const FileStamp* file = workspace.files().find(settingsFile(settings.folderID));
        std::vector<std::string> candidates;
        for (const APIFolder* other : after.allFolders()) {
            // Folders are matched by the bytes of folder.yml alone. A folder without that file has
            // no stamp to compare, so its draft isn't followed.
            if (!before.folder(other->id) && sameBytes(file, read.files.find(settingsFile(other->id))))
                candidates.push_back(other->id);
        }
        if (candidates.size() != 1)
            return false;
        settings.folderID = candidates.front();
        return true;
    };
    std::vector<UUID> moved;
    for (auto& [id, draft] : sheetDrafts_) {
        if (follow(draft))
            moved.push_back(id);
    }
    bool keptMoved = false;
    // follow stands first on purpose: with keptMoved first, the short circuit would skip every
    // draft after the first one moved.
    for (SheetDraft& draft : keptSheetDrafts_)
        keptMoved = follow(draft) || keptMoved;
    // Stored records hold the file's path and ID, so they are written again once a kept draft
    // points elsewhere.
    if (keptMoved)
        storeKeptEdits(workspace, false);
    for (const UUID& id : moved)
        emit sheetDraftChanged(id);
}

AppModel::EnvironmentCommit AppModel::commitEnvironmentDraft(const UUID& id, bool keepMine)
{
    const auto found = sheetDrafts_.find(id);
    auto* environment = found == sheetDrafts_.end() ? nullptr : std::get_if<EnvironmentSheetEdit>(&found->second.value);
    Workspace* target = environment ? workspace(found->second.workspace) : nullptr;
    // A target is found only when the ID names an environment draft, so environment can't be null
    // past this test. A draft with unread secrets is turned away, since its empty fields would be
    // saved as deletions.
    if (!target || target->isReadOnly() || environment->secretsUnread)
        return {};
    EnvironmentCommit result = commitEnvironment(*target, *environment, keepMine);
    if (result.outcome == EnvironmentCommit::Outcome::saved)
        emit sheetDraftChanged(id);
    return result;
}

// Saves a draft for both an open sheet and one kept aside. The order is: ask, store new secret
// values, write the file, remove secrets no longer wanted, and only then make the saved version
// the new base. A failure on the way leaves base and edit unreplaced, so the save can be tried
// again.
AppModel::EnvironmentCommit AppModel::commitEnvironment(Workspace& workspace, EnvironmentSheetEdit& draft, bool keepMine)
{
    using Outcome = EnvironmentCommit::Outcome;
    // Comes before the wanted values are worked out, so that rows made secret here are among those
    // stored in the keyring. The names returned are for the notice at the end.
    std::vector<std::string> moved = EnvironmentDraft::makeSecretLookingSecret(draft.edit, draft.secrets);
    const std::string scope = environmentSecretScope(workspace, draft.edit.id);
    const EnvironmentDraft::Stored wanted = EnvironmentDraft::wanted(draft.edit, draft.secrets);
    try {
        // A draft whose secret values were not read keeps the keyring as it is.
        const EnvironmentDraft::Stored stored = draft.secretsUnread ? wanted : secrets_->values(scope);
        // Nothing to save, unless the file is gone: then even an unchanged draft goes on, so that
        // it can be made again.
        if (draft.edit == draft.base && wanted == stored && draft.fileSeen)
            return {};
        // Copies: reading the file's change in brings the draft along meanwhile.
        const APIEnvironment base = draft.base;
        const APIEnvironment edit = draft.edit;
        if (!keepMine) {
            if (std::optional<AppAlert> question = environmentQuestion(base, edit, workspace))
                return { Outcome::asked, std::move(question), {} };
        }
        // The new values first: should the keyring refuse one, the file still holds what it held
        // and the typed value stays in the draft.
        for (const auto& [name, value] : wanted) {
            const auto existing = stored.find(name);
            if (existing == stored.end() || existing->second != value)
                secrets_->set(value, name, scope);
        }
        // The draft's own save may move its file (a new name): following the files meanwhile
        // would take that for the file going.
        savingSheetDraft_ = true;
        // keepMine is true because the question has been settled above; here it must save and not
        // ask a second time.
        const std::optional<APIEnvironment> saved = saveEnvironment(base, edit, workspace, true).saved;
        savingSheetDraft_ = false;
        if (!saved)
            return { Outcome::notSaved, std::nullopt, {} };
        // The secrets went with a new name to where that name keeps them.
        const std::string savedScope = environmentSecretScope(workspace, saved->id);
        // Removal waits until the file is saved, so a failed save loses no stored value. With
        // "token" and "old" stored and "token" alone wanted, "token" was set above if it differed,
        // and "old" is removed here.
        for (const auto& [name, value] : stored) {
            if (!wanted.contains(name))
                secrets_->set(std::nullopt, name, savedScope);
        }
        // A value the model itself found secret went to the keyring on its own; the row shows it.
        for (const Variable& row : saved->variables) {
            if (row.secret && !draft.secrets.contains(row.id))
                draft.secrets[row.id] = secrets_->get(row.name, savedScope).value_or("");
        }
        // The saved version becomes base, edit and file last seen at once, so the draft counts as
        // unchanged and carries the ID the save gave it, which may be a new one.
        draft.base = *saved;
        draft.edit = *saved;
        draft.fileSeen = *saved;
        draft.secretsRead = draft.secrets;
    } catch (const SecretStoreError& error) {
        return { Outcome::keyringFailed, std::nullopt, error.what() };
    }
    if (!moved.empty()) {
        // Sorted first because unique drops equal neighbors only. The names token, key, token come
        // out as "{{key}}, {{token}}".
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        std::string text = "Moved ";
        for (std::size_t index = 0; index < moved.size(); ++index)
            text += (index ? ", " : "") + ("{{" + moved[index] + "}}");
        showNotice(text + " to your keyring. The file only has the name.");
    }
    return { Outcome::saved, std::nullopt, {} };
}

void AppModel::saveSettingsDraft(const UUID& id)
{
    const auto found = sheetDrafts_.find(id);
    if (found == sheetDrafts_.end())
        return;
    // Copied and erased before saving: saveSettings may reread the folder, which would rebase an
    // open draft, or put the edit aside, which would leave it both open and kept.
    const SheetDraft draft = found->second;
    sheetDrafts_.erase(found);
    const auto* settings = std::get_if<SettingsSheetEdit>(&draft.value);
    if (Workspace* target = settings ? workspace(draft.workspace) : nullptr)
        saveSettings(settings->base, settings->edit, settings->folderID, *target);
}

// Discards the draft without saving or asking. An unknown ID does nothing.
void AppModel::dropSheetDraft(const UUID& id)
{
    sheetDrafts_.erase(id);
}

// For a sheet that closes without saving. An unchanged draft simply goes; a changed one is kept
// aside under the same ID, provided its workspace is still open.
void AppModel::leaveSheetDraft(const UUID& id)
{
    const auto found = sheetDrafts_.find(id);
    if (found == sheetDrafts_.end())
        return;
    SheetDraft draft = std::move(found->second);
    sheetDrafts_.erase(found);
    const bool changed = std::visit([](const auto& edit) { return edit.changed(); }, draft.value);
    if (changed && workspace(draft.workspace))
        keepSheetDraftAside(std::move(draft));
}

void AppModel::keepSheetDraftAside(SheetDraft draft)
{
    // Copied out because the draft is moved from on the next line. Storing comes before asking, so
    // the edit is already on record while the question waits.
    const UUID workspaceID = draft.workspace;
    keptSheetDrafts_.push_back(std::move(draft));
    if (const Workspace* target = workspace(workspaceID))
        storeKeptEdits(*target, false);
    // Quitting has kept it already; nobody is left to ask.
    if (!quitting_)
        askAboutKeptEdit();
}

// Turns the workspace's drafts into records for the store of kept edits. With withOpenDrafts, open
// sheets with unsaved changes are recorded too, as if they had been left.
std::vector<KeptEditStore::Record> AppModel::sheetDraftRecords(const Workspace& workspace, bool withOpenDrafts) const
{
    std::vector<const SheetDraft*> drafts;
    for (const SheetDraft& kept : keptSheetDrafts_)
        drafts.push_back(&kept);
    if (withOpenDrafts) {
        for (const auto& [id, open] : sheetDrafts_) {
            if (std::visit([](const auto& edit) { return edit.changed(); }, open.value))
                drafts.push_back(&open);
        }
    }
    std::vector<KeptEditStore::Record> records;
    for (const SheetDraft* draft : drafts) {
        if (draft->workspace != workspace.id())
            continue;
        KeptEditStore::Record record { draft->id.text(), Tree::object({}), std::nullopt };
        const Named names = named(*draft, workspace);
        record.fields.setValue(Tree::string(names.file), "path");
        try {
            if (const auto* environment = std::get_if<EnvironmentSheetEdit>(&draft->value)) {
                record.fields.setValue(Tree::string("environment"), "sheet");
                const APIEnvironment base = masked(environment->base);
                const APIEnvironment edit = masked(environment->edit);
                record.fields.setValue(environmentJSON(base), "base");
                record.fields.setValue(environmentJSON(edit), "edit");
                record.fields.setValue(Tree::boolean(environment->fileSeen.has_value()), "fileSeen");
                // The whole version is added only when there are secret values or masking changed
                // something; otherwise the masked record already says everything.
                if (!environment->secrets.empty() || !(base == environment->base) || !(edit == environment->edit)) {
                    record.secretFields = Tree::object({ { "base", environmentJSON(environment->base) },
                        { "edit", environmentJSON(environment->edit) }, { "secrets", secretsJSON(environment->secrets) } });
                }
            } else {
                const auto& settings = std::get<SettingsSheetEdit>(draft->value);
                record.fields.setValue(Tree::string("settings"), "sheet");
                if (settings.folderID)
                    record.fields.setValue(Tree::string(*settings.folderID), "folder");
                const SheetEdits::Settings base = masked(settings.base);
                const SheetEdits::Settings edit = masked(settings.edit);
                record.fields.setValue(settingsJSON(base), "base");
                record.fields.setValue(settingsJSON(edit), "edit");
                // Settings have no separate secret values, so a difference made by masking is the
                // one reason for a secret part.
                if (!(base == settings.base) || !(edit == settings.edit))
                    record.secretFields = Tree::object(
                        { { "base", settingsJSON(settings.base) }, { "edit", settingsJSON(settings.edit) } });
            }
        } catch (const EncodeError&) {
            continue; // a number no file could hold: never read from one either
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Rebuilds kept drafts from their records. A record without a sheet kind, or whose base or edit
// can't be read, is skipped and the others still come back.
void AppModel::restoreSheetDrafts(const Workspace& workspace, const std::vector<KeptEditStore::Record>& records)
{
    for (const KeptEditStore::Record& record : records) {
        const Tree* sheet = record.fields["sheet"];
        if (!sheet || !sheet->stringValue())
            continue;
        // The record's ID is kept so that the check for known drafts below can recognize it; an
        // unreadable one gets a new ID.
        SheetDraft draft { UUID::parse(record.id).value_or(UUID::random()), workspace.id(), SettingsSheetEdit {} };
        if (*sheet->stringValue() == "environment") {
            const std::optional<APIEnvironment> base = environmentFrom(record.fields["base"]);
            const std::optional<APIEnvironment> edit = environmentFrom(record.fields["edit"]);
            if (!base || !edit)
                continue;
            EnvironmentSheetEdit environment { *base, *edit, secretsFrom(record.fields["secrets"]), {}, *base, false };
            // The keyring did not give the secret part back: the masked values stand for what the
            // file holds, never for something to save.
            environment.secretsUnread = !record.secretFields && record.fields["secrets"] == nullptr
                && std::any_of(edit->variables.begin(), edit->variables.end(),
                    [](const Variable& row) { return row.secret; });
            environment.secretsRead = environment.secrets;
            draft.value = std::move(environment);
        } else {
            const std::optional<SheetEdits::Settings> base = settingsFrom(record.fields["base"]);
            std::optional<SheetEdits::Settings> edit = settingsFrom(record.fields["edit"]);
            if (!base || !edit)
                continue;
            // Without the secret part the edit may hold masks where values were, so its defaults
            // are matched against the base's before anything can be saved.
            if (!record.secretFields)
                edit->defaults = MaskedValues::unmasked(edit->defaults, base->defaults);
            const Tree* folder = record.fields["folder"];
            // sheetDraftRecords writes this field only for a folder, so its absence means the
            // collection's own settings.
            draft.value = SettingsSheetEdit { folder && folder->stringValue() ? std::optional(*folder->stringValue())
                                                                              : std::nullopt,
                *base, *edit, *base };
        }
        // Restoring the same records twice must not ask about the same edit twice.
        const bool known = std::any_of(keptSheetDrafts_.begin(), keptSheetDrafts_.end(),
            [&](const SheetDraft& kept) { return kept.id == draft.id; });
        if (!known)
            keptSheetDrafts_.push_back(std::move(draft));
    }
}

// Puts up the question for the first kept draft, and returns whether it did. It holds back while
// another alert is showing, so questions come one after another. The draft stays kept until a
// button is pressed.
bool AppModel::askAboutKeptSheetDraft()
{
    if (alert_ || keptSheetDrafts_.empty())
        return false;
    const SheetDraft& kept = keptSheetDrafts_.front();
    Workspace* target = workspace(kept.workspace);
    if (!target)
        return false;
    const Named names = named(kept, *target);
    // Makes the function a button runs. It holds the draft's ID, not a reference, because the kept
    // list may change before the answer, and the QPointer turns null if the model is destroyed
    // first.
    const auto answer = [model = QPointer<AppModel>(this), id = kept.id](bool mine) {
        return [model, id, mine] {
            if (model && mine)
                model->keepMySheetDraft(id);
            else if (model)
                model->keepFilesSheetDraft(id);
        };
    };
    bool gone = false;
    std::vector<FieldConflict> conflicts;
    if (const auto* environment = std::get_if<EnvironmentSheetEdit>(&kept.value)) {
        const APIEnvironment* now = environmentIn(*target, environment->base.id);
        gone = !now;
        if (now)
            conflicts = SheetEdits::conflicts(environment->base, environment->edit, *now);
    } else {
        const auto& settings = std::get<SettingsSheetEdit>(kept.value);
        const SheetEdits::Settings now = settingsEdit(settings.folderID, *target);
        // The same test as in saveSettings, so the question matches what a save would find.
        gone = (settings.folderID && !target->collection().folder(*settings.folderID))
            || (settings.base.fileExisted && !now.fileExisted);
        if (!gone)
            conflicts = SheetEdits::conflicts(settings.base, settings.edit, now);
    }
    // Three cases: the file is gone, both sides changed a field, or neither. Even the last one is
    // asked, because the user closed the sheet without saving.
    AppAlert question = gone ? deletedQuestion(names.file, names.name)
        : conflicts.empty()
        ? AppAlert("Your edit of " + quoted(names.name) + " wasn\u2019t saved",
            "Your edit of " + quoted(names.name)
                + " wasn\u2019t saved before its sheet closed, so Vellumbry kept it aside until you choose.",
            AppAlert::Action { "Keep My Version", {} }, AppAlert::Action { "Keep the File\u2019s Version", {} })
        : changedQuestion(names.file, names.name, conflicts);
    question.action->run = answer(true);
    question.dismissal->run = answer(false);
    setAlert(std::move(question));
    return true;
}

// Takes the draft off the list and writes the stored records again without it, so an answered
// question doesn't return at the next start. Nothing comes back if the ID was already taken.
std::optional<AppModel::SheetDraft> AppModel::takeKeptSheetDraft(const UUID& id)
{
    const auto found = std::find_if(
        keptSheetDrafts_.begin(), keptSheetDrafts_.end(), [&](const SheetDraft& kept) { return kept.id == id; });
    if (found == keptSheetDrafts_.end())
        return std::nullopt;
    SheetDraft kept = std::move(*found);
    keptSheetDrafts_.erase(found);
    if (const Workspace* target = workspace(kept.workspace))
        storeKeptEdits(*target, false);
    return kept;
}

void AppModel::keepMySheetDraft(const UUID& id)
{
    std::optional<SheetDraft> kept = takeKeptSheetDraft(id);
    Workspace* target = kept ? workspace(kept->workspace) : nullptr;
    if (!target)
        return;
    if (auto* settings = std::get_if<SettingsSheetEdit>(&kept->value)) {
        // keepMine has to be true here: otherwise saveSettings could put the edit aside again and
        // repeat the question just answered.
        saveSettings(settings->base, settings->edit, settings->folderID, *target, true);
        return;
    }
    auto& environment = std::get<EnvironmentSheetEdit>(kept->value);
    const EnvironmentCommit result = commitEnvironment(*target, environment, true);
    if (result.outcome == EnvironmentCommit::Outcome::keyringFailed) {
        // Still aside: asked about again once the keyring answers.
        keptSheetDrafts_.insert(keptSheetDrafts_.begin(), std::move(*kept));
        storeKeptEdits(*target, false);
        raise("Couldn\u2019t store secrets in your keyring",
            result.keyringProblem + " Your edit stays aside until they can be stored.");
    }
}

void AppModel::keepFilesSheetDraft(const UUID& id)
{
    // Letting the taken draft go is all that is needed, since the file already holds the version
    // the user chose.
    takeKeptSheetDraft(id);
}

} // namespace vellumbry::app
