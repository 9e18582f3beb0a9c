#include "AppModel.h"

#include "base/CaseAndSpace.h"
#include "storage/CollectionFiles.h"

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
        // Two files that could be it (a copy and a move) are no move the app can tell.
        if (candidates.size() != 1)
            continue;
        moves.emplace(shown->id, candidates.front()->id);
        taken.insert(candidates.front()->id);
    }
    return moves;
}

void AppModel::followMoves(Workspace& workspace, FolderRead& read, const std::map<std::string, std::string>& moves)
{
    for (const auto& [from, to] : moves) {
        const std::string fromKey = requestKey(workspace, from);
        const std::string toKey = requestKey(workspace, to);
        const APIRequest* theirs = read.collection->request(to);
        const APIRequest* mine = workspace.collection().request(from);
        const bool pending = saves_.contains(fromKey);
        if (mine && theirs && (pending || uncommitted_.contains(fromKey))) {
            // The edit goes with its file; a name the user did not touch is the file's new one.
            APIRequest moved = *mine;
            moved.id = to;
            const auto baseline = baselines_.find(fromKey);
            if (baseline == baselines_.end() || baseline->second.name == mine->name)
                moved.name = theirs->name;
            read.collection->update(moved);
            if (baseline != baselines_.end()) {
                APIRequest base = baseline->second;
                base.id = to;
                base.name = theirs->name;
                baselines_.erase(baseline);
                baselines_.insert_or_assign(toKey, std::move(base));
            }
            if (uncommitted_.erase(fromKey))
                uncommitted_.insert(toKey);
            if (const auto held = heldSecrets_.find(fromKey); held != heldSecrets_.end()) {
                heldSecrets_[toKey] = std::move(held->second);
                heldSecrets_.erase(held);
            }
            if (pending) {
                platform_.timers->cancel(saves_.at(fromKey));
                saves_.erase(fromKey);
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
