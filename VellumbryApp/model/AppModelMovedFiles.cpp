#include "AppModel.h"

#include "base/CaseAndSpace.h"
#include "storage/CollectionFiles.h"
#include "storage/FieldMerge.h"
#include "storage/OpenCollection.h"
#include "storage/OpenCollectionRequest.h"
#include "storage/RenameDetection.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

std::string directoryOf(const std::string& id)
{
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? std::string() : id.substr(0, slash);
}

std::string nameOf(const std::string& id)
{
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

// The same request wherever its file is and whatever it is called: `git mv` of a file or its
// folder, a case-only rename, or another program's rename that changed the name inside too.
bool sameApartFromName(APIRequest a, APIRequest b)
{
    for (APIRequest* request : { &a, &b }) {
        request->id.clear();
        request->name.clear();
        request->source.reset();
    }
    return a == b;
}

bool sameBytes(const FileStamp* a, const FileStamp* b)
{
    return a && b && a->digest && b->digest && *a->digest == *b->digest;
}

// The request's file as the app read it (whatever was typed since), for judging how alike two
// files are.
std::string fileText(const APIRequest& request)
{
    return request.source ? request.source->yamlText() : OpenCollection::writeRequest(request).yamlText();
}

std::string fileText(const APIEnvironment& environment)
{
    return environment.source ? environment.source->yamlText()
                              : OpenCollection::writeEnvironment(environment).yamlText();
}

} // namespace

std::map<std::string, std::string> AppModel::movedRequests(const Workspace& workspace, const FolderRead& read) const
{
    std::map<std::string, std::string> moves;
    if (!read.collection)
        return moves;
    std::vector<const APIRequest*> appeared;
    for (const APIRequest* request : read.collection->allRequests()) {
        if (!workspace.files().find(request->id))
            appeared.push_back(request);
    }
    if (appeared.empty())
        return moves;
    std::set<std::string> taken;
    std::vector<const APIRequest*> went;
    for (const APIRequest* shown : workspace.collection().allRequests()) {
        if (read.files.find(shown->id))
            continue;
        // As it was on disk: an edit waiting to be saved is compared by what it was made from.
        const APIRequest* before = shown;
        if (const auto found = baselines_.find(requestKey(workspace, shown->id)); found != baselines_.end())
            before = &found->second;
        const FileStamp* stamp = workspace.files().find(shown->id);
        std::vector<const APIRequest*> candidates;
        for (const APIRequest* request : appeared) {
            if (!taken.contains(request->id)
                && (sameBytes(stamp, read.files.find(request->id)) || sameApartFromName(*before, *request)))
                candidates.push_back(request);
        }
        // A file moved and changed in the same commit: judged below, as Git judges a rename.
        if (candidates.empty() && stamp)
            went.push_back(before);
        // Two files that could be it (a copy and a move) are no move the app can tell.
        if (candidates.size() != 1)
            continue;
        moves.emplace(shown->id, candidates.front()->id);
        taken.insert(candidates.front()->id);
    }
    std::vector<const APIRequest*> came;
    for (const APIRequest* request : appeared) {
        if (!taken.contains(request->id))
            came.push_back(request);
    }
    if (went.empty() || came.empty() || went.size() * came.size() > CollectionFiles::renameComparisonLimit)
        return moves;
    const auto texts = [](const std::vector<const APIRequest*>& requests) {
        std::vector<CollectionFiles::FileText> files;
        for (const APIRequest* request : requests)
            files.push_back({ request->id, fileText(*request) });
        return files;
    };
    moves.merge(CollectionFiles::renames(texts(went), texts(came)));
    return moves;
}

std::map<std::string, std::string> AppModel::movedEnvironments(const Workspace& workspace, const FolderRead& read) const
{
    if (!read.collection)
        return {};
    const APICollection& before = workspace.collection();
    const APICollection& after = *read.collection;
    // Files only: an environment the root file lists has no file to move.
    std::vector<CollectionFiles::FileText> went;
    for (const APIEnvironment& environment : before.environments) {
        if (!after.environment(environment.id)
            && workspace.files().find(CollectionFiles::environmentFile(environment.id)))
            went.push_back({ environment.id, fileText(environment) });
    }
    std::vector<CollectionFiles::FileText> came;
    for (const APIEnvironment& environment : after.environments) {
        if (!before.environment(environment.id) && read.files.find(CollectionFiles::environmentFile(environment.id)))
            came.push_back({ environment.id, fileText(environment) });
    }
    // As Git judges a rename: moved as it was, or moved and changed in the same commit (a new
    // name inside, a variable added).
    return CollectionFiles::renames(went, came);
}

void AppModel::followMoves(Workspace& workspace, FolderRead& read, const std::map<std::string, std::string>& moves)
{
    bool needsStoring = false;
    for (const auto& [from, to] : moves) {
        const std::string fromKey = requestKey(workspace, from);
        const std::string toKey = requestKey(workspace, to);
        const APIRequest* theirs = read.collection->request(to);
        const APIRequest* mine = workspace.collection().request(from);
        const bool pending = saves_.contains(fromKey);
        if (mine && theirs && (pending || uncommitted_.contains(fromKey))) {
            if (pending) {
                platform_.timers->cancel(saves_.at(fromKey));
                saves_.erase(fromKey);
            }
            if (const auto held = heldSecrets_.find(fromKey); held != heldSecrets_.end()) {
                heldSecrets_[toKey] = std::move(held->second);
                heldSecrets_.erase(held);
            }
            // The edit goes with its file, merged by field onto what the move brought (a header
            // added in the same commit); a name the user did not touch is the file's new one.
            APIRequest moved = *mine;
            moved.id = to;
            std::optional<APIRequest> base;
            if (const auto baseline = baselines_.find(fromKey); baseline != baselines_.end()) {
                base = baseline->second;
                base->id = to;
                baselines_.erase(baseline);
            }
            FieldMerge merge(FieldMerge::Side::file);
            if (base)
                moved = merge.request(*base, moved, *theirs);
            else
                moved.name = theirs->name;
            const bool wasUncommitted = uncommitted_.erase(fromKey) > 0;
            if (!merge.conflicts().empty()) {
                // Both changed a field: the edit goes aside with the question, and the editor
                // shows the file's version.
                const auto same
                    = std::find_if(keptEdits_.begin(), keptEdits_.end(), [&, &gone = from](const KeptEdit& kept) {
                          return kept.workspace == workspace.id() && kept.mine.id == gone;
                      });
                if (same == keptEdits_.end()) {
                    keptEdits_.push_back(KeptEdit { UUID::random(), workspace.id(), *mine, base, false, std::nullopt });
                } else {
                    same->mine = *mine;
                    same->fileDeleted = false;
                    same->refusal.reset();
                    same->secretsMissing = false;
                }
                needsStoring = true;
            } else {
                read.collection->update(moved);
                if (base)
                    baselines_.insert_or_assign(toKey, *theirs);
                if (wasUncommitted)
                    uncommitted_.insert(toKey);
                scheduleSave(to, workspace);
            }
        }
        for (KeptEdit& kept : keptEdits_) {
            if (kept.workspace == workspace.id() && kept.mine.id == from) {
                kept.mine.id = to;
                if (kept.baseline)
                    kept.baseline->id = to;
            }
        }
        moveRunState(workspace, from, to);
        emit requestMoved(workspace.id(), from, to);
    }
    if (needsStoring)
        storeKeptEdits(workspace, false);
}

std::optional<std::string> AppModel::standingUnderAnotherName(const Workspace& workspace, const KeptEdit& kept) const
{
    const APIRequest& before = kept.baseline ? *kept.baseline : kept.mine;
    const std::string text = fileText(before);
    std::optional<std::string> found;
    double best = -1;
    bool tied = false;
    for (const APIRequest* request : workspace.collection().allRequests()) {
        const bool named = request->name == before.name || request->name == kept.mine.name;
        const bool asked = std::any_of(keptEdits_.begin(), keptEdits_.end(),
            [&](const KeptEdit& other) { return other.workspace == workspace.id() && other.mine.id == request->id; });
        if (request->id == kept.mine.id || !named || asked)
            continue;
        // Where the file was, or anywhere as alike as Git calls a rename.
        const double alike = CollectionFiles::similarity(text, fileText(*request));
        if (directoryOf(request->id) != directoryOf(kept.mine.id) && alike < CollectionFiles::renameSimilarity)
            continue;
        if (alike > best) {
            best = alike;
            found = request->id;
            tied = false;
        } else if (alike == best) {
            tied = true;
        }
    }
    return tied ? std::nullopt : found;
}

bool AppModel::selectMoved(const Workspace& workspace, const std::map<std::string, std::string>& moves)
{
    if (!selection_ || selection_->workspace != workspace.id())
        return false;
    const auto id = selection_->requestID();
    const auto moved = id ? moves.find(*id) : moves.end();
    if (moved == moves.end())
        return false;
    selection_ = Selection { workspace.id(), CollectionItem::requestItemID(moved->second) };
    return true;
}

std::string AppModel::pathToSaveAgain(const Workspace& workspace, const std::string& requestID) const
{
    // The folder it was in, or the nearest one above that is still there: never a folder made
    // again for this one file.
    std::string directory = directoryOf(requestID);
    std::error_code error;
    while (!directory.empty() && !std::filesystem::is_directory(workspace.root() / directory, error))
        directory = directoryOf(directory);
    const std::string name = nameOf(requestID);
    // A file whose name differs from it in case alone would break checkouts on systems that
    // ignore case.
    bool clash = false;
    const std::string folded = text::lowercased(name);
    for (const auto& entry : std::filesystem::directory_iterator(workspace.root() / directory, error)) {
        const std::string other = entry.path().filename().string();
        clash = clash || (other != name && text::lowercased(other) == folded);
    }
    if (directory == directoryOf(requestID) && !clash)
        return requestID;
    return CollectionFiles::availableRequestFileName(
        std::filesystem::path(name).stem().string(), directory, workspace.root());
}

} // namespace vellumbry::app
