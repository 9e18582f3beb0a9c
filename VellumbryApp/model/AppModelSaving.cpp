#include "AppModel.h"

#include "building/SecretScrubber.h"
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
}

void AppModel::saveRequest(const std::string& requestID, Workspace& workspace, bool commit)
{
    const std::string key = requestKey(workspace, requestID);
    if (const auto pending = saves_.find(key); pending != saves_.end()) {
        platform_.timers->cancel(pending->second);
        saves_.erase(pending);
    }
    const APIRequest* current = workspace.collection().request(requestID);
    if (workspace.isReadOnly() || !current) {
        uncommitted_.erase(key);
        baselines_.erase(key);
        return;
    }
    const APIRequest original = *current;
    const std::string scope = workspace.secretID();
    std::optional<APIRequest> baseline;
    if (const auto found = baselines_.find(key); found != baselines_.end())
        baseline = found->second;
    APIRequest scrubbed = original;
    const SecretScrubber::Values pairs = SecretScrubber::scrub(scrubbed, storedValues(scope), baseline,
        SecretScrubber::referencedNames(workspace.collection(), SecretScrubber::Part::request(requestID)));

    if (!commit && !pairs.empty()) {
        // The file is written once the values are in the keyring: a {{name}} in the file with
        // nothing stored behind it would lose the secret if the app ended now. The edit stays in
        // memory and is committed by the next explicit save, close or quit.
        uncommitted_.insert(key);
        return;
    }
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, scrubbed, original);
    if (!pairs.empty()) {
        APICollection collection = workspace.collection();
        collection.update(scrubbed);
        setCollection(workspace, std::move(collection));
    }
    if (report.succeeded()) {
        uncommitted_.erase(key);
        baselines_.erase(key);
    } else {
        uncommitted_.insert(key);
    }
    try {
        CollectionFiles::saveRequest(scrubbed, workspace.root());
    } catch (const std::exception& error) {
        raise("Couldn\u2019t save \u201C" + original.name + "\u201D", error.what());
        return;
    }
    reportCommit(report, " Your files only have the name.");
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
    if (historyTimer_) {
        platform_.timers->cancel(*historyTimer_);
        historyTimer_.reset();
    }
    // A history never read holds nothing new, and must not replace the file.
    if (historyLoaded_)
        historyWriter_->writeNow(history_);
}

}  // namespace vellumbry::app
