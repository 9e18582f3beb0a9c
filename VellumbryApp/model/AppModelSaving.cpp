#include "AppModel.h"

#include "building/SecretScrubber.h"
#include "storage/CollectionError.h"
#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

    std::string movedNotice(std::vector<std::string> names, std::string_view tail)
    {
        std::sort(names.begin(), names.end());
        std::string text = "Moved ";
        for (std::size_t index = 0; index < names.size(); ++index)
            text += (index ? ", " : "") + ("{{" + names[index] + "}}");
        return text + " to your keyring." + std::string(tail);
    }

    std::string quotedName(const std::string& name)
    {
        return "\u201C" + name + "\u201D";
    }

    // The reason of a root file's problem line, without the file's name before it.
    std::string rootReason(const std::string& problem)
    {
        constexpr std::string_view named = "opencollection.yml: ";
        std::string reason = problem.substr(0, problem.find('\n'));
        if (reason.starts_with(named))
            reason.erase(0, named.size());
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        return reason + ".";
    }

}  // namespace

APIRequest AppModel::request(const std::string& id, const Workspace& workspace) const
{
    if (const APIRequest* found = workspace.collection().request(id))
        return *found;
    return APIRequest(id, "", RequestKind::http, "GET", "");
}

void AppModel::updateRequest(const APIRequest& edited, Workspace& workspace)
{
    if (workspace.isReadOnly())
        return;
    const APIRequest* current = workspace.collection().request(edited.id);
    if (!current || *current == edited)
        return;
    const std::string key = requestKey(workspace, edited.id);
    if (!baselines_.contains(key))
        baselines_.emplace(key, *current);
    APICollection collection = workspace.collection();
    collection.update(edited);
    setCollection(workspace, std::move(collection));
    scheduleSave(edited.id, workspace);
}

void AppModel::scheduleSave(const std::string& requestID, Workspace& workspace)
{
    const std::string key = requestKey(workspace, requestID);
    if (const auto pending = saves_.find(key); pending != saves_.end())
        platform_.timers->cancel(pending->second);
    const UUID workspaceID = workspace.id();
    saves_[key] = platform_.timers->after(saveDelay, [this, key, workspaceID, requestID] {
        saves_.erase(key);
        if (Workspace* target = this->workspace(workspaceID))
            saveRequest(requestID, *target, false);
    });
}

bool AppModel::hasPendingSave(const std::string& requestID, const Workspace& workspace) const
{
    return saves_.contains(requestKey(workspace, requestID));
}

bool AppModel::isUncommitted(const std::string& requestID, const Workspace& workspace) const
{
    return uncommitted_.contains(requestKey(workspace, requestID));
}

void AppModel::forgetSaving(const std::string& key)
{
    if (const auto pending = saves_.find(key); pending != saves_.end()) {
        platform_.timers->cancel(pending->second);
        saves_.erase(pending);
    }
    uncommitted_.erase(key);
    baselines_.erase(key);
    // What a pause stored stays: the file that names it may come back from the Trash.
    heldSecrets_.erase(key);
}

void AppModel::saveRequest(const std::string& requestID, Workspace& workspace, bool commit)
{
    const std::string key = requestKey(workspace, requestID);
    if (const auto pending = saves_.find(key); pending != saves_.end()) {
        platform_.timers->cancel(pending->second);
        saves_.erase(pending);
    }
    const APIRequest* current = workspace.collection().request(requestID);
    // A request the user has not edited is its file's, as Git or a teammate left it (a literal
    // token too): shown and sent as it is, never written back unasked. A committing editor that
    // loses the focus to a question about that very file asks for such a save.
    if (current && !baselines_.contains(key) && workspace.files().find(requestID)) {
        uncommitted_.erase(key);
        return;
    }
    if (workspace.rootProblem() && current && workspace.collection().format == CollectionFormat::openCollection) {
        // Nothing is written while the root file does not read; the edit waits, held, and is
        // saved once the file reads again (or kept aside for the next start).
        uncommitted_.insert(key);
        if (!baselines_.contains(key))
            baselines_.emplace(key, *current);
        showNotice("Saving " + quotedName(current->name) + " waits until opencollection.yml is mended: "
            + rootReason(*workspace.rootProblem()));
        return;
    }
    if (workspace.isReadOnly() || !current) {
        uncommitted_.erase(key);
        baselines_.erase(key);
        return;
    }
    // Another program's change of the file since the app read it is not written over.
    if (!CollectionFiles::isUnchanged(workspace.root(), requestID, workspace.files())) {
        setAside(workspace, requestID);
        return;
    }
    const APIRequest original = *current;
    const std::string scope = workspace.secretID();
    std::optional<APIRequest> baseline;
    if (const auto found = baselines_.find(key); found != baselines_.end())
        baseline = found->second;
    // A save that does not reach the file keeps the edit aside on what the file holds.
    const auto keepAsideOnFile = [&](std::optional<std::string> refusal) {
        if (baseline)
            baselines_.insert_or_assign(key, *baseline);
        else
            baselines_.erase(key);
        setAside(workspace, requestID, std::move(refusal));
    };
    const Values stored = storedValues(scope);
    APIRequest scrubbed = original;
    const SecretScrubber::Values pairs = SecretScrubber::scrub(scrubbed, stored, baseline,
        SecretScrubber::referencedNames(workspace.collection(), SecretScrubber::Part::request(requestID)),
        workspace.shadowingNames());
    const bool holdsLiterals = scrubbed != original;

    // The keyring first, also for the save after a pause: the file then names only values that
    // are stored, and the edit reaches the disk (and Git) without its secret. Until the edit is
    // committed the editor keeps the literal, and what the pause stored can still be taken back.
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, scrubbed, original);
    if (!commit) {
        std::map<std::string, std::optional<std::string>>& held = heldSecrets_[key];
        for (const std::string& name : report.stored) {
            const auto before = stored.find(name);
            held.try_emplace(name, before == stored.end() ? std::nullopt : std::optional(before->second));
        }
    }
    releaseHeldSecrets(key, workspace, scrubbed);
    std::vector<std::string> moved = report.stored;
    if (commit && holdsLiterals) {
        if (const auto held = heldSecrets_.find(key); held != heldSecrets_.end()) {
            for (const auto& [name, before] : held->second)
                moved.push_back(name);
        }
        APICollection collection = workspace.collection();
        collection.update(scrubbed);
        setCollection(workspace, std::move(collection));
    }
    if (holdsLiterals && (!commit || !report.succeeded())) {
        uncommitted_.insert(key);
        // The next save names a changed literal as this one did.
        if (!commit)
            baselines_.insert_or_assign(key, scrubbed);
    } else {
        uncommitted_.erase(key);
        baselines_.erase(key);
        heldSecrets_.erase(key);
    }
    try {
        CollectionFiles::saveRequest(scrubbed, workspace.root(), &workspace.files());
    } catch (const CollectionError& error) {
        // Changed in the moment since the look above, or refused (a link out of the collection).
        keepAsideOnFile(error.isChangeOnDisk() ? std::nullopt : std::optional<std::string>(error.what()));
        return;
    } catch (const std::exception& error) {
        // A read-only file, a full disk: the editor shows what the file holds, not an edit that
        // looks saved and is sent as if it were.
        keepAsideOnFile(error.what());
        return;
    }
    // A pause moves nothing the editor shows: the notice waits for the commit that does.
    SecretScrubber::CommitReport told = report;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    told.stored = std::move(moved);
    reportCommit(told, commit ? std::optional<std::string_view>(" Your files only have the name.") : std::nullopt);
}

void AppModel::releaseHeldSecrets(const std::string& key, const Workspace& workspace, const APIRequest& request)
{
    const auto held = heldSecrets_.find(key);
    if (held == heldSecrets_.end())
        return;
    APICollection alone;
    alone.items = { CollectionItem(request) };
    const SecretScrubber::Names named = SecretScrubber::referencedNames(alone, SecretScrubber::Part::collection());
    for (auto entry = held->second.begin(); entry != held->second.end();) {
        if (named.contains(entry->first)) {
            ++entry;
            continue;
        }
        try {
            secrets_->set(entry->second, entry->first, workspace.secretID());
        } catch (const SecretStoreError&) {
            // The value stays in the keyring under a name no file uses: clutter, nothing lost.
        }
        entry = held->second.erase(entry);
    }
    if (held->second.empty())
        heldSecrets_.erase(held);
}

void AppModel::giveBackHeldSecrets(const std::string& key, const Workspace& workspace)
{
    releaseHeldSecrets(key, workspace, APIRequest());
}

void AppModel::reportCommit(const SecretScrubber::CommitReport& report, std::optional<std::string_view> movedTail)
{
    if (movedTail && !report.stored.empty())
        showNotice(movedNotice(report.stored, *movedTail));
    std::vector<std::string> messages;
    for (const auto& failure : report.failed)
        messages.push_back(failure.message);
    reportKeyringFailures(messages);
}

void AppModel::reportKeyringFailures(const std::vector<std::string>& failures)
{
    if (failures.empty())
        return;
    raise("Couldn\u2019t store secrets in your keyring",
        failures.front() + " The values stay in the file until they can be stored.");
}

void AppModel::raiseFailedSave(
    const std::string& title, const std::string& error, const std::optional<std::string>& keyringRefusal)
{
    if (!keyringRefusal) {
        raise(title, error);
        return;
    }
    raise(
        title, error + " Your keyring kept the new secrets, because it refused to take them back: " + *keyringRefusal);
}

void AppModel::saveAll()
{
    std::set<std::string> keys(uncommitted_.begin(), uncommitted_.end());
    for (const auto& [key, handle] : saves_) {
        keys.insert(key);
        platform_.timers->cancel(handle);
    }
    saves_.clear();
    for (const std::string& key : keys) {
        const auto bar = key.find('|');
        if (bar == std::string::npos || bar == 0 || bar + 1 == key.size())
            continue;
        const auto id = UUID::parse(key.substr(0, bar));
        if (Workspace* target = workspace(id))
            saveRequest(key.substr(bar + 1), *target, true);
    }
}

void AppModel::prepareToQuit()
{
    saveAll();
    quitting_ = true;
    // What could not be written, and what waits for the user's choice, outlives the app.
    for (const auto& open : workspaces_)
        storeKeptEdits(*open, true);
    if (historyTimer_) {
        platform_.timers->cancel(*historyTimer_);
        historyTimer_.reset();
    }
    // A history never read holds nothing new, and must not replace the file.
    if (historyLoaded_)
        historyWriter_->writeNow(history_);
}

}  // namespace vellumbry::app
