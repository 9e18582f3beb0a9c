#include "AppModel.h"
#include "MergeQuestion.h"
#include "RowIdentities.h"

#include "building/SecretScrubber.h"
#include "storage/CollectionError.h"
#include "storage/CollectionFiles.h"
#include "storage/FieldMerge.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

std::string quoted(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

std::string directoryOf(const std::string& id)
{
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? std::string() : id.substr(0, slash);
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string lastComponent(const std::filesystem::path& folder)
{
    const auto normal = folder.lexically_normal();
    return (normal.has_filename() ? normal.filename() : normal.parent_path().filename()).string();
}

// A problem line names its file ("Orders.yml: unresolved merge conflict …"); a sentence about
// the whole folder stands alone.
std::string problemNotice(const std::string& problem)
{
    const std::string line = firstLine(problem);
    if (line.find(": ") == std::string::npos)
        return line;
    return "Couldn\u2019t read " + line;
}

bool isChangeOnDisk(const std::exception& error)
{
    const auto* refused = dynamic_cast<const CollectionError*>(&error);
    return refused && refused->isChangeOnDisk();
}

// Why an edit waiting to be saved was not: the collection's root file stopped reading.
std::string rootRefusal(const std::string& problem)
{
    constexpr std::string_view named = "opencollection.yml: ";
    std::string reason = firstLine(problem);
    if (reason.starts_with(named))
        reason.erase(0, named.size());
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return "\u201Copencollection.yml\u201D stopped reading while your edit was waiting to be saved (" + reason
        + "), so Vellumbry didn\u2019t save it.";
}

bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The problem line the walk gave the file, when it did not read.
std::optional<std::string> problemOf(const APICollection& collection, const std::string& relative)
{
    for (const std::string& problem : collection.problems) {
        if (problem.starts_with(relative + ":"))
            return problem;
    }
    return std::nullopt;
}

} // namespace

AppModel::FolderRead AppModel::readFolder(const std::filesystem::path& root)
{
    FolderRead read;
    std::error_code missing;
    if (!std::filesystem::is_directory(root, missing)) {
        // Stamped as an empty folder, so that the folder coming back (its parent is watched for
        // it) is a change.
        read.files.recordDirectory({}, {});
        read.rootProblem = "The folder " + quoted(lastComponent(root)) + " was moved or deleted.";
        return read;
    }
    try {
        read.collection = CollectionFiles::load(root, &read.files);
    } catch (const std::exception& error) {
        read.rootProblem = error.what();
        read.collection = readWithoutRoot(root, &read.files);
    }
    return read;
}

std::optional<APICollection> AppModel::readWithoutRoot(const std::filesystem::path& root, FileStamps* stamps)
{
    if (!CollectionFiles::isCollection(root))
        return std::nullopt;
    // A root file that does not read (Git's conflict markers, say) takes nothing else with it:
    // the requests and environments are listed, read-only, until it reads again.
    APICollection listed;
    listed.items = CollectionFiles::readItems(root, {}, listed.problems, stamps);
    listed.environments = CollectionFiles::readEnvironments(root, listed.problems, stamps);
    return listed;
}

void AppModel::checkFolders()
{
    for (const auto& workspace : workspaces_)
        checkFolder(workspace->id());
}

void AppModel::folderChanged(const UUID& workspace)
{
    if (checkTimers_.contains(workspace))
        return;
    checkTimers_[workspace] = platform_.timers->after(watchDelay, [this, workspace] {
        checkTimers_.erase(workspace);
        checkFolder(workspace);
    });
}

void AppModel::checkFolder(const UUID& id)
{
    const Workspace* target = workspace(id);
    if (!target)
        return;
    if (checking_.contains(id)) {
        checkAgain_.insert(id);
        return;
    }
    checking_.insert(id);
    // First, so that nothing made in a folder new to the app (one it made itself, or a
    // collection folder come back) escapes between the look below and the watch.
    watchFolders(*target);
    // A read owed to an edit kept aside is made whatever the look says, and only a read that
    // started after the edit went aside settles it.
    const bool owed = owedReads_.contains(id);
    startWorker([this, id, owed, root = target->root(), files = target->files()]() -> std::function<void()> {
        std::optional<FolderRead> read;
        if (owed || CollectionFiles::mayHaveChanged(root, files))
            read = readFolder(root);
        return [this, id, owed, version = files.version(), read = std::move(read)]() mutable {
            checking_.erase(id);
            Workspace* target = workspace(id);
            if (target && read) {
                // A file the app wrote meanwhile may have been read as it was before.
                if (target->files().version() == version)
                    applyRead(*target, std::move(*read), owed);
                else
                    checkAgain_.insert(id);
            }
            if (owedReads_.contains(id))
                checkAgain_.insert(id);
            if (checkAgain_.erase(id))
                checkFolder(id);
        };
    });
}

void AppModel::rereadFolder(Workspace& workspace)
{
    applyRead(workspace, readFolder(workspace.root()));
}

std::vector<std::string> AppModel::heldEdits(const Workspace& workspace) const
{
    const std::string prefix = workspace.id().text() + "|";
    std::set<std::string> ids;
    for (const auto& [key, handle] : saves_) {
        if (key.starts_with(prefix))
            ids.insert(key.substr(prefix.size()));
    }
    for (const std::string& key : uncommitted_) {
        if (key.starts_with(prefix))
            ids.insert(key.substr(prefix.size()));
    }
    return { ids.begin(), ids.end() };
}

void AppModel::applyRead(Workspace& workspace, FolderRead read, bool settlesOwedRead)
{
    if (settlesOwedRead)
        owedReads_.erase(workspace.id());
    const std::map<std::string, std::string> moves = movedRequests(workspace, read);
    const std::map<std::string, std::string> environmentMoves = movedEnvironments(workspace, read);
    followMoves(workspace, read, moves);
    followSheetMoves(workspace, read, environmentMoves);
    const std::set<std::string> changed = workspace.files().differences(read.files);
    // The root file stops reading now (Git's conflict markers, say): nothing of the collection is
    // written until it reads again, so an edit not yet written goes aside with its question.
    const std::optional<std::string> rootBroke
        = read.rootProblem && !workspace.rootProblem() ? std::optional(rootRefusal(*read.rootProblem)) : std::nullopt;
    std::vector<std::string> merged;
    for (const std::string& requestID : heldEdits(workspace)) {
        const APIRequest* mine = workspace.collection().request(requestID);
        if (!mine)
            continue;
        if (changed.contains(requestID)) {
            // The file changed under an edit not yet written: where the two changed other fields,
            // the edit goes on over the file's version; else it waits for the user's choice.
            const std::string key = requestKey(workspace, requestID);
            const auto baseline = baselines_.find(key);
            const APIRequest* file = read.collection ? read.collection->request(requestID) : nullptr;
            if (file && baseline != baselines_.end() && !rootBroke) {
                FieldMerge merge(FieldMerge::Side::file);
                APIRequest edit = merge.request(baseline->second, *mine, *file);
                if (merge.conflicts().empty()) {
                    baselines_.insert_or_assign(key, *file);
                    read.collection->update(edit);
                    merged.push_back(requestID);
                    continue;
                }
            }
            keepAside(workspace, requestID, std::nullopt);
            continue;
        }
        if (rootBroke) {
            keepAside(workspace, requestID, rootBroke);
            continue;
        }
        if (!read.collection) {
            // The root file no longer reads, and the collection stands empty until it does: the
            // edit is written first, into its own file, which did not change.
            saveRequest(requestID, workspace, false);
            continue;
        }
        if (read.collection->request(requestID)) {
            read.collection->update(*mine);
        } else {
            // Never written yet (its first save failed): it stays where it was made.
            const std::string folder = directoryOf(requestID);
            read.collection->insert(CollectionItem(*mine), read.collection->folder(folder) ? folder : std::string());
        }
    }
    // The lines of a request being edited stay the same lines, and keep the focus.
    if (read.collection)
        keepRowIdentities(workspace.collection(), *read.collection);
    const std::vector<std::string> problemsBefore = workspace.collection().problems;
    const bool mended = workspace.rootProblem() && !read.rootProblem;
    const bool followed = selectMoved(workspace, moves);
    const std::vector<APIEnvironment> environmentsBefore = workspace.collection().environments;
    workspace.files().replace(std::move(read.files));
    workspace.setRead(std::move(read.collection), std::move(read.rootProblem));
    followEnvironments(workspace, environmentsBefore, environmentMoves);
    if (followed)
        emit selectionChanged();
    // Edits that waited for the root file to read again are saved now.
    if (mended) {
        for (const std::string& requestID : heldEdits(workspace)) {
            if (workspace.collection().request(requestID) && !hasPendingSave(requestID, workspace))
                scheduleSave(requestID, workspace);
        }
    }
    selectMendedFile(workspace);
    releaseMissingRequests(workspace);
    for (const std::string& requestID : merged)
        scheduleSave(requestID, workspace);
    if (selection_ && selection_->workspace == workspace.id()) {
        const auto id = selection_->requestID();
        if (id && !workspace.collection().request(*id)) {
            setSelection(std::nullopt);
            ensureSelection();
        }
    }
    watchFolders(workspace);
    reviewKeptEdits(workspace);
    reviewKeptEditQuestion(workspace, changed);
    // A file that stopped reading leaves the tree: the notice says why, the sidebar goes on
    // listing it.
    for (const std::string& problem : workspace.collection().problems) {
        if (std::find(problemsBefore.begin(), problemsBefore.end(), problem) == problemsBefore.end()) {
            showNotice(problemNotice(problem));
            break;
        }
    }
    askAboutKeptEdit();
}

void AppModel::selectMendedFile(const Workspace& workspace)
{
    const auto problem = selection_ && selection_->workspace == workspace.id() ? selection_->problem() : std::nullopt;
    const auto& problems = workspace.collection().problems;
    if (!problem || std::find(problems.begin(), problems.end(), *problem) != problems.end())
        return;
    // The file that did not read reads now: it is shown in the problem's place.
    const std::string file = problem->substr(0, problem->find(": "));
    setSelection(Selection { workspace.id(),
        workspace.collection().request(file) ? CollectionItem::requestItemID(file)
                                             : std::string(Selection::collectionItem) });
}

void AppModel::watchFolders(const Workspace& workspace)
{
    std::vector<std::filesystem::path> directories;
    for (const auto& [relative, names] : workspace.files().directories())
        directories.push_back(relative.empty() ? workspace.root() : workspace.root() / relative);
    watcher_->watch(workspace.id(), workspace.root(), directories);
}

void AppModel::setAside(Workspace& workspace, const std::string& requestID, std::optional<std::string> refusal)
{
    if (!keepAside(workspace, requestID, std::move(refusal)))
        return;
    // The question waits for the file's version: the editor shows it, and the merge is made
    // with it.
    owedReads_.insert(workspace.id());
    checkFolder(workspace.id());
}

bool AppModel::keepAside(Workspace& workspace, const std::string& requestID, std::optional<std::string> refusal)
{
    const APIRequest* current = workspace.collection().request(requestID);
    if (!current)
        return false;
    const std::string key = requestKey(workspace, requestID);
    std::optional<APIRequest> baseline;
    if (const auto found = baselines_.find(key); found != baselines_.end())
        baseline = found->second;
    const bool deleted = !pathExists(workspace.root() / requestID);
    const auto same = std::find_if(keptEdits_.begin(), keptEdits_.end(),
        [&](const KeptEdit& kept) { return kept.workspace == workspace.id() && kept.mine.id == requestID; });
    if (same != keptEdits_.end()) {
        // A newer edit of one already kept aside takes its place; the first baseline stays.
        same->mine = *current;
        same->fileDeleted = deleted;
        same->refusal = std::move(refusal);
        same->secretsMissing = false;
    } else {
        keptEdits_.push_back(KeptEdit { UUID::random(), workspace.id(), *current, baseline, deleted, std::move(refusal) });
    }
    if (const auto pending = saves_.find(key); pending != saves_.end()) {
        platform_.timers->cancel(pending->second);
        saves_.erase(pending);
    }
    uncommitted_.erase(key);
    baselines_.erase(key);
    // The typed secrets go aside with the edit: the keyring holds again what the file's version
    // names, which is what is shown and sent while the question waits.
    giveBackHeldSecrets(key, workspace);
    storeKeptEdits(workspace, false);
    return true;
}

void AppModel::askAboutKeptEdit()
{
    if (alert_)
        return;
    // The first edit whose file's version is read in.
    const auto next = std::find_if(keptEdits_.begin(), keptEdits_.end(),
        [&](const KeptEdit& kept) { return !owedReads_.contains(kept.workspace); });
    if (next == keptEdits_.end()) {
        askAboutKeptSheetDraft();
        return;
    }
    const UUID id = next->id;
    std::optional<AppAlert> question = keptEditQuestion(*next);
    if (!question) {
        // Nothing to choose: the edit and the file changed different fields.
        if (workspace(next->workspace))
            keepMyVersion(id);
        return;
    }
    setAlert(std::move(*question));
    askedKeptEdit_ = { id, alert_->id };
}

std::optional<AppAlert> AppModel::keptEditQuestion(const KeptEdit& kept)
{
    const Workspace* target = workspace(kept.workspace);
    if (!target)
        return std::nullopt;
    const auto answer = [model = QPointer<AppModel>(this), id = kept.id](bool mine) {
        return [model, id, mine] {
            if (model && mine)
                model->keepMyVersion(id);
            else if (model)
                model->keepFilesVersion(id);
        };
    };
    const std::string file = quoted(kept.mine.id);
    const std::string name = quoted(kept.mine.name);
    const std::string secrets
        = kept.secretsMissing ? "\n\n" + std::string(MergeQuestion::secretsNotKept) : std::string();
    if (kept.keepsNothing()) {
        return AppAlert("Your edit of " + name + " wasn\u2019t kept",
            "It changed only secret values, and the keyring didn\u2019t give them back: the file\u2019s values stay, "
            "and Vellumbry saves none in their place.",
            std::nullopt, AppAlert::Action { "OK", answer(false) });
    }
    const APIRequest* now = target->collection().request(kept.mine.id);
    std::vector<FieldConflict> conflicts;
    std::vector<FieldConflict> editedAlone;
    if (kept.baseline) {
        // A file that does not read has nothing to merge: all of the edit is the user's alone.
        FieldMerge merge(FieldMerge::Side::file, MergeQuestion::hidesSecrets());
        merge.request(*kept.baseline, kept.mine, now ? *now : *kept.baseline);
        conflicts = merge.conflicts();
        editedAlone = merge.editedAlone();
    }
    const std::string bothChanged = MergeQuestion::bothChanged(conflicts);
    const std::string secretsEdited = MergeQuestion::secretsEdited(editedAlone, !bothChanged.empty());
    const std::string givenUp = secretsEdited.empty() ? std::string() : "\n\n" + secretsEdited;
    if (kept.refusal) {
        std::string message = *kept.refusal
            + " Vellumbry shows the file\u2019s version now and kept your edit aside until you choose.";
        if (!bothChanged.empty())
            message += "\n\nThe file changed as well. " + bothChanged;
        message += givenUp;
        return AppAlert("Couldn\u2019t save " + name, message + secrets, AppAlert::Action { "Try Again", answer(true) },
            AppAlert::Action { "Keep the File\u2019s Version", answer(false) });
    }
    if (!now && !pathExists(target->root() / kept.mine.id)) {
        return AppAlert(file + " was deleted outside Vellumbry",
            "Your edit of " + name
                + " was waiting to be saved when its file went away, so Vellumbry didn\u2019t make the file again. "
                  "Your edit is kept aside until you choose."
                + givenUp + secrets,
            AppAlert::Action { "Save It Again", answer(true) }, AppAlert::Action { "Leave It Deleted", answer(false) });
    }
    // Nothing to choose, unless a secret of the edit was lost: that is said, never passed over.
    if (now && kept.baseline && conflicts.empty() && !kept.secretsMissing)
        return std::nullopt;
    std::string message = "Another program changed the file while your edit of " + name
        + " was waiting to be saved. Vellumbry shows the file\u2019s version now and kept your edit aside.";
    if (!now) {
        const std::optional<std::string> problem = problemOf(target->collection(), kept.mine.id);
        message += " The file doesn\u2019t read as a request now"
            + (problem ? " (" + problem->substr(kept.mine.id.size() + 2) + ")" : std::string()) + ".";
    }
    if (!bothChanged.empty())
        message += "\n\n" + bothChanged + givenUp + "\n\n" + std::string(MergeQuestion::choices);
    else
        message += givenUp;
    return AppAlert(file + " changed outside Vellumbry", message + secrets,
        AppAlert::Action { "Keep My Version", answer(true) },
        AppAlert::Action { "Keep the File\u2019s Version", answer(false) });
}

void AppModel::reviewKeptEditQuestion(const Workspace& workspace, const std::set<std::string>& changed)
{
    if (!askedKeptEdit_ || !alert_ || alert_->id != askedKeptEdit_->second)
        return;
    const auto asked = std::find_if(
        keptEdits_.begin(), keptEdits_.end(), [&](const KeptEdit& kept) { return kept.id == askedKeptEdit_->first; });
    if (asked == keptEdits_.end() || asked->workspace != workspace.id() || !changed.contains(asked->mine.id))
        return;
    // Its file changed again: the question names what the file holds now, or goes when there is
    // nothing left to choose. A question that says the same stays as it is.
    const std::optional<AppAlert> now = keptEditQuestion(*asked);
    if (now && now->title == alert_->title && now->message == alert_->message)
        return;
    withdrawKeptEditQuestion(asked->id);
}

std::optional<AppModel::KeptEdit> AppModel::takeKeptEdit(const UUID& id)
{
    const auto found
        = std::find_if(keptEdits_.begin(), keptEdits_.end(), [&](const KeptEdit& kept) { return kept.id == id; });
    if (found == keptEdits_.end())
        return std::nullopt;
    KeptEdit kept = std::move(*found);
    keptEdits_.erase(found);
    if (const Workspace* target = workspace(kept.workspace))
        storeKeptEdits(*target, false);
    return kept;
}

void AppModel::keepMyVersion(const UUID& keptEdit)
{
    const std::optional<KeptEdit> taken = takeKeptEdit(keptEdit);
    if (!taken)
        return;
    KeptEdit kept = *taken;
    Workspace* target = workspace(kept.workspace);
    if (!target)
        return;
    const std::string key = requestKey(*target, kept.mine.id);
    // Edits made since on the file's version give way to the version the user keeps.
    forgetSaving(key);
    // The user's changes over the file's version: what only the file changed stays.
    APIRequest saving = kept.mine;
    if (const APIRequest* now = target->collection().request(kept.mine.id); now && kept.baseline)
        saving = FieldMerge(FieldMerge::Side::mine).request(*kept.baseline, kept.mine, *now);
    const std::string scope = target->secretID();
    APIRequest scrubbed = saving;
    // A file deleted outside is saved again where it was, or where that makes no ghost folder
    // and no name that differs only in case.
    if (!pathExists(target->root() / kept.mine.id))
        scrubbed.id = pathToSaveAgain(*target, kept.mine.id);
    const SecretScrubber::Values pairs = SecretScrubber::scrub(scrubbed, storedValues(scope), kept.baseline,
        SecretScrubber::referencedNames(target->collection(), SecretScrubber::Part::request(kept.mine.id)),
        target->shadowingNames());
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, scrubbed, saving);
    try {
        // On purpose: also over a file that no longer reads (Git's conflict markers, say).
        CollectionFiles::saveRequest(
            scrubbed, target->root(), &target->files(), CollectionFiles::UnreadableFile::replace);
    } catch (const std::exception& error) {
        // Still aside: asked about anew once the file that changed yet again since the question
        // is read, or with the reason the file refused it.
        if (isChangeOnDisk(error)) {
            keptEdits_.insert(keptEdits_.begin(), kept);
            storeKeptEdits(*target, false);
            owedReads_.insert(target->id());
            checkFolder(target->id());
            return;
        }
        kept.refusal = error.what();
        keptEdits_.insert(keptEdits_.begin(), kept);
        storeKeptEdits(*target, false);
        askAboutKeptEdit();
        return;
    }
    heldSecrets_.erase(key);
    rereadFolder(*target);
    reportCommit(report, " Your files only have the name.");
}

void AppModel::keepFilesVersion(const UUID& keptEdit)
{
    const std::optional<KeptEdit> kept = takeKeptEdit(keptEdit);
    if (!kept)
        return;
    if (const Workspace* target = workspace(kept->workspace))
        giveBackHeldSecrets(requestKey(*target, kept->mine.id), *target);
}

} // namespace vellumbry::app
