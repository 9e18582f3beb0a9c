/*
 * Keeps the request history in memory, saves it after a delay, and turns an entry back into a
 * request in an open collection. Recording, clearing and removing follow one path: load the
 * history if needed, change it, emit the signal, schedule a save. Taking an entry back tries the
 * original request first, then a copy in a writable collection, and ends in an alert when neither
 * is possible.
 */
#include "AppModel.h"

#include "HistoryRequests.h"
#include "NoticeNames.h"

#include "storage/CollectionFiles.h"

#include <QPointer>

namespace vellumbry::app {

namespace {

std::string joinedPlaces(const std::vector<std::string>& places)
{
    std::string text;
    // The separator goes in only once text is non-empty: "a" and "b" give "a, b", and an empty
    // list gives "".
    for (const std::string& place : places)
        text += (text.empty() ? "" : ", ") + place;
    return text;
}

} // namespace

void AppModel::loadHistory()
{
    // The flag is set before the read, so a slot that calls back in on historyChanged returns
    // here.
    if (std::exchange(historyLoaded_, true))
        return;
    history_ = History::load(historyWriter_->file());
    history_.limit = prefs_->historyLimit();
    emit historyChanged();
}

void AppModel::setHistorySelection(std::optional<UUID> id)
{
    if (id == historySelection_)
        return;
    historySelection_ = id;
    emit historySelectionChanged();
}

void AppModel::recordHistory(const Workspace& workspace, const APIRequest& request, std::string_view url,
    const std::optional<HTTPResponse>& response, std::optional<std::string> error,
    const std::vector<std::string>& storedSecrets, const Values& storedNames)
{
    // A change to the history as read, never to an empty one that the file would then replace.
    loadHistory();
    // Read again because the preference may have changed since the load.
    history_.limit = prefs_->historyLimit();
    std::optional<std::string> environmentName;
    for (const APIEnvironment& environment : workspace.collection().environments) {
        if (environment.id == workspace.environmentID()) {
            environmentName = environment.name;
            break;
        }
    }
    history_.add(HistoryEntry(platform_.clock(), request, workspace.collection().name, environmentName, url, response,
        std::move(error), storedSecrets, storedNames));
    emit historyChanged();
    scheduleHistorySave();
}

void AppModel::clearHistory()
{
    loadHistory();
    history_.clear();
    emit historyChanged();
    setHistorySelection(std::nullopt);
    scheduleHistorySave();
}

void AppModel::removeHistoryEntry(const UUID& id)
{
    loadHistory();
    history_.remove(id);
    emit historyChanged();
    scheduleHistorySave();
}

void AppModel::scheduleHistorySave()
{
    // Each change restarts the delay, so three quick changes lead to one write, holding the third
    // state.
    if (historyTimer_)
        platform_.timers->cancel(*historyTimer_);
    historyTimer_ = platform_.timers->after(historySaveDelay, [this, snapshot = history_] {
        // Forgotten first, so that the next change doesn't cancel a timer that has already fired.
        historyTimer_.reset();
        historyWriter_->writeLater(snapshot);
    });
}

void AppModel::addHistoryEntryToCollection(const HistoryEntry& entry)
{
    const APIRequest& stored = entry.request;
    const std::optional<std::string>& collectionName = entry.collectionName;
    for (const auto& open : workspaces_) {
        // The id is a file name within a collection, so two collections can share one; the name
        // must match too. An entry with no collection name goes on to be copied.
        if (collectionName && *collectionName == open->collection().name && open->collection().request(stored.id)) {
            setSidebarMode(SidebarMode::collections);
            setSelection(Selection { open->id(), CollectionItem::requestItemID(stored.id) });
            return;
        }
    }
    Workspace* target = currentWorkspace();
    // A read-only current collection gives way to the first writable one in workspaces_; with
    // none, target stays null and an alert follows.
    if (target && target->isReadOnly()) {
        target = nullptr;
        for (const auto& open : workspaces_) {
            if (!open->isReadOnly()) {
                target = open.get();
                break;
            }
        }
    }
    if (target) {
        TakenBackRequest taken = withoutMasks(stored);
        APIRequest& copy = taken.request;
        copy.id = CollectionFiles::availableRequestFileName(copy.name, "", target->root());
        // Places the copy last: with 4 top-level items it gets 5.
        copy.seq = static_cast<double>(target->collection().items.size() + 1);
        setSidebarMode(SidebarMode::collections);
        // Copied out because the request is moved away before the notice needs its name.
        const std::string name = copy.name;
        addRequest(std::move(copy), *target, "");
        if (!taken.emptied.empty())
            showNotice("Added " + quotedNoticeName(name)
                + " from the history. Fill in what the history hid: " + joinedPlaces(taken.emptied) + ".");
        return;
    }
    if (!workspaces_.empty()) {
        setAlert(AppAlert("\u201C" + workspaces_.front()->collection().name + "\u201D can\u2019t take new requests",
            "Vellumbry reads this collection but doesn\u2019t change it. Convert it to OpenCollection YAML, or open "
            "another collection, to add \u201C"
                + stored.name + "\u201D to it.",
            convertAction(*workspaces_.front())));
        return;
    }
    setAlert(AppAlert("Open a collection first",
        "Requests from history are added to an open collection. Open a collection folder, or make a new one.",
        AppAlert::Action { "Open\u2026", [model = QPointer<AppModel>(this)] {
            // The alert can outlive the model; the QPointer is null by then and the action does
            // nothing.
            if (model)
                model->chooseCollectionFolder();
        } }));
}

}  // namespace vellumbry::app
