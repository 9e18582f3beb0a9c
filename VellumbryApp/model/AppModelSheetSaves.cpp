#include "AppModel.h"
#include "MergeQuestion.h"

#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

std::string quoted(const std::string& text)
{
    return "\u201C" + text + "\u201D";
}

const APIEnvironment* environmentIn(const Workspace& workspace, const std::string& id)
{
    const auto& environments = workspace.collection().environments;
    const auto found = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == id; });
    return found == environments.end() ? nullptr : &*found;
}

std::string settingsFile(const std::optional<std::string>& folderID)
{
    return folderID ? *folderID + "/folder.yml" : std::string("opencollection.yml");
}

// The question of a sheet whose file went away while it was open: it is made again only when the
// user says so.
AppAlert deletedQuestion(const std::string& file, const std::string& name)
{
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

} // namespace

void AppModel::readInChanged(Workspace& workspace, const std::string& relative)
{
    if (!CollectionFiles::isUnchanged(workspace.root(), relative, workspace.files()))
        rereadFolder(workspace);
}

std::optional<AppAlert> AppModel::environmentQuestion(
    const APIEnvironment& base, const APIEnvironment& edit, Workspace& workspace)
{
    const std::string file = "environments/" + edit.id;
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
    const APIEnvironment* now = environmentIn(workspace, edit.id);
    return { saveEnvironment(now ? SheetEdits::merged(base, edit, *now) : edit, workspace), std::nullopt };
}

SheetEdits::Settings AppModel::settingsEdit(const std::optional<std::string>& folderID, const Workspace& workspace) const
{
    const APIFolder* folder = folderID ? workspace.collection().folder(*folderID) : nullptr;
    const bool fileExists = workspace.files().find(settingsFile(folderID)) != nullptr;
    SheetEdits::Settings read { requestDefaults(folderID, workspace),
        folder ? folder->docs : folderID ? "" : workspace.collection().docs, fileExists, std::nullopt };
    if (folder && fileExists) {
        read.folder = *folder;
        read.folder->items.clear();
    }
    return read;
}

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
    const bool gone = (folderID && !workspace.collection().folder(*folderID)) || (base.fileExisted && !now.fileExisted);
    // A field both changed, or the file gone, is asked about: the edit waits aside for the answer
    // (and for the next start, should the app quit first).
    const auto askFirst = [&] {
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
            APIFolder folder = edit.folder ? *edit.folder : APIFolder(*folderID, name);
            folder.id = *folderID;
            if (present)
                folder.items = present->items;
            if (present) {
                collection.update(folder);
            } else {
                folder.items.clear();
                collection.insert(CollectionItem(std::move(folder)),
                    folderID->find('/') == std::string::npos ? std::string() : folderID->substr(0, folderID->rfind('/')));
            }
            setCollection(workspace, std::move(collection));
        }
        saveSettings(edit.defaults, edit.docs, folderID, workspace);
        return;
    }
    if (!keepMine && !SheetEdits::conflicts(base, edit, now).empty()) {
        askFirst();
        return;
    }
    const SheetEdits::Settings merged = SheetEdits::merged(base, edit, now);
    saveSettings(merged.defaults, merged.docs, folderID, workspace);
}

} // namespace vellumbry::app
