/*
 * Holds the window's state (selection, tabs, sheet, alert, notice) and the state of each request's
 * runs and connections, and reports changes through Qt signals. Run states, sockets, MCP sessions
 * and the handles that stop sends sit in maps that share the key made by requestKey, so one prefix
 * and one predicate can release all of a request's state. Failures from background work come back
 * as queued calls on the model's thread. The constructor wires the services together and reopens
 * the remembered collections unless told to wait; the destructor stops work in a fixed order
 * before the members it uses go away.
 */
#include "AppModel.h"
#include "NoticeNames.h"
#include "SampleCollection.h"

#include "building/SecretStore.h"

#include <QMetaObject>

namespace vellumbry::app {

// Members are initialised in the order the class declares them. settings_ has to be declared
// before prefs_, certificates_ and library_, which are built from *settings_, and secrets_ before
// keptEditStore_.
AppModel::AppModel(Services services, QObject* parent)
    : QObject(parent)
    , settings_(std::move(services.settings))
    , secrets_(std::move(services.secrets))
    , platform_(std::move(services.platform))
    , prefs_(std::make_unique<Preferences>(*settings_))
    , certificates_(std::make_unique<CertificateSettings>(*settings_, std::move(services.certificateVault)))
    , library_(*settings_)
    , documentsFolder_(
          services.documentsFolder.empty() ? SampleCollection::userDocumentsFolder() : services.documentsFolder)
    , pickedFiles_(services.dataFolder / "picked-files.json")
    , keptEditStore_(services.dataFolder / "kept-edits.json", secrets_)
{
    const std::filesystem::path historyFile = services.dataFolder / "History" / "history.json";
    historyWriter_ = std::make_unique<HistoryWriter>(historyFile, [this](const std::string& message) {
        // The failure is reported on the writing thread, while alerts belong to the model's
        // thread. The queued call carries a copy of the message across, and Qt drops it if the
        // model is destroyed first.
        QMetaObject::invokeMethod(this, [this, message] { raise("Couldn\u2019t save the history", message); },
            Qt::QueuedConnection);
    });
    // The preference is mirrored into a flag that the HTTP client reads. It is stored once now,
    // since the signal reports only later changes.
    allowInsecure_->store(prefs_->allowInsecure());
    connect(prefs_.get(), &Preferences::allowInsecureChanged, this,
        [this] { allowInsecure_->store(prefs_->allowInsecure()); });
    // The preference is in mebibytes and the client wants bytes: 10 becomes 10,485,760. The cast
    // comes first so that the product is computed as size_t and not in a narrower type.
    const auto storeLimit
        = [this] { responseLimit_->store(static_cast<std::size_t>(prefs_->responseSizeLimit()) * 1024 * 1024); };
    storeLimit();
    connect(prefs_.get(), &Preferences::responseSizeLimitChanged, this, storeLimit);
    // Cookies outlive a launch in the data folder, as the desktop's own cookie stores keep them.
    HTTPClient::CookieKeeping cookies;
    // Without a data folder no cookie file is named, so there is also no failure to report.
    if (!services.dataFolder.empty()) {
        cookies.file = services.dataFolder / "cookies.txt";
        cookies.failed = [this](const std::string& message) {
            QMetaObject::invokeMethod(
                this, [this, message] { showNotice("Couldn\u2019t keep the cookies for the next start: " + message); },
                Qt::QueuedConnection);
        };
    }
    // The client's functions hold copies of the pointers to the flag and the limit, not the model,
    // so they can be called from a worker without touching it. A changed preference takes effect
    // without a new client.
    runner_
        = std::make_shared<RequestRunner>(std::make_shared<HTTPClient>([flag = allowInsecure_] { return flag->load(); },
            certificates_->provider(), [limit = responseLimit_] { return limit->load(); }, std::move(cookies)));
    watcher_ = std::make_unique<FolderWatcher>([this](const UUID& workspace) { folderChanged(workspace); });
    if (!services.loadLater)
        loadRemembered();
}

void AppModel::loadRemembered()
{
    // The history is loaded on each call, but the collections are reopened only on the first:
    // exchange returns the old value of reopened_ and leaves it true.
    loadHistory();
    if (std::exchange(reopened_, true))
        return;
    const Library::Loaded loaded = library_.load();
    for (const Library::Entry& entry : loaded.entries)
        openCollection(entry.url, false, entry.id, entry.byName);
    // Runs after the whole library is open, so the choice falls on the first workspace in the list
    // and not on whichever happened to open last.
    ensureSelection();
    if (loaded.unavailableNames.empty())
        return;
    std::string names;
    for (const std::string& name : loaded.unavailableNames)
        names += (names.empty() ? "" : ", ") + quotedNoticeName(name);
    showNotice(names + " isn\u2019t available (is its drive connected?). Vellumbry opens it again when it is.");
}

AppModel::~AppModel()
{
    // The timers' callbacks use the model, so none may fire once it is being destroyed.
    for (const auto& [key, handle] : saves_)
        platform_.timers->cancel(handle);
    for (const auto& [workspace, handle] : checkTimers_)
        platform_.timers->cancel(handle);
    if (noticeTimer_)
        platform_.timers->cancel(*noticeTimer_);
    if (historyTimer_)
        platform_.timers->cancel(*historyTimer_);
    // Nothing a send runs is waited for, not even a script that never ends: the workers are
    // joined below.
    for (const auto& [key, running] : sendCancels_)
        running.abandon();
    for (const auto& [id, cancel] : prepareCancels_)
        cancel.cancel();
    // The sends are cancelled; the sessions close: their connections' readers end, and the
    // program of a local MCP server is closed by a worker; then the workers are waited for.
    mailbox_->close();
    sessionsClosing_.cancel();
    mcpSessions_.clear();
    // Each socket session was given the bare pointer workers_.get(), so the sessions have to go
    // before workers_ is reset.
    sockets_.clear();
    for (const auto& [id, cancel] : certificateImports_)
        cancel.cancel();
    // Joins the workers. The certificate clean-up that follows depends on it: an import still
    // running could store its certificate after the removal.
    workers_.reset();
    // Their workers are done: whatever they stored has no row and never will.
    for (const auto& [id, cancel] : certificateImports_)
        certificates_->vault().remove(id);
    // Ends the writing thread before the members its failures would reach go away.
    historyWriter_.reset();
}

void AppModel::setSelection(std::optional<Selection> selection)
{
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    emit selectionChanged();
}

void AppModel::setSidebarMode(SidebarMode mode)
{
    // exchange stores the new mode and returns the old one, so the signal goes out only on a real
    // change. The two tab setters work the same way.
    if (std::exchange(sidebarMode_, mode) != mode)
        emit sidebarModeChanged();
}

void AppModel::goToURL()
{
    // A counter, not a flag, so asking for the URL field twice in a row is a change both times.
    ++focusURL_;
    emit focusURLChanged();
}

void AppModel::setRequestTab(RequestTab tab)
{
    if (std::exchange(requestTab_, tab) != tab)
        emit requestTabChanged();
}

void AppModel::setResponseTab(ResponseTab tab)
{
    if (std::exchange(responseTab_, tab) != tab)
        emit responseTabChanged();
}

void AppModel::setSheet(std::optional<Sheet> sheet)
{
    if (sheet == sheet_)
        return;
    sheet_ = std::move(sheet);
    emit sheetChanged();
}

void AppModel::setAlert(std::optional<AppAlert> alert)
{
    // No comparison with the current alert, unlike setSheet: each alert made has its own identity,
    // so the signal always goes out.
    alert_ = std::move(alert);
    emit alertChanged();
}

void AppModel::answerAlert(bool runAction)
{
    // The alert is taken out before its action runs. An action may raise an alert of its own,
    // which clearing afterwards would wipe out, and the local copy keeps the running function
    // alive.
    std::optional<AppAlert> answered = std::exchange(alert_, std::nullopt);
    emit alertChanged();
    if (runAction && answered && answered->action && answered->action->run)
        answered->action->run();
    else if (!runAction && answered && answered->dismissal && answered->dismissal->run)
        answered->dismissal->run();
    // An edit kept aside waits for its question behind any other alert.
    askAboutKeptEdit();
}

void AppModel::raise(const std::string& title, const std::string& message)
{
    setAlert(AppAlert(title, message));
}

Workspace* AppModel::workspace(const std::optional<UUID>& id) const
{
    if (!id)
        return nullptr;
    for (const auto& workspace : workspaces_) {
        if (workspace->id() == *id)
            return workspace.get();
    }
    return nullptr;
}

Workspace* AppModel::currentWorkspace() const
{
    // A selection can name a workspace that is no longer open; the first open one then stands in,
    // and the result is null only when none is open.
    if (selection_) {
        if (Workspace* selected = workspace(selection_->workspace))
            return selected;
    }
    return workspaces_.empty() ? nullptr : workspaces_.front().get();
}

std::optional<std::pair<Workspace*, APIRequest>> AppModel::selectedRequest() const
{
    if (!selection_)
        return std::nullopt;
    Workspace* selected = workspace(selection_->workspace);
    const auto id = selection_->requestID();
    if (!selected || !id)
        return std::nullopt;
    const APIRequest* request = selected->collection().request(*id);
    if (!request)
        return std::nullopt;
    // The request is copied, so it stays valid when the collection changes; the workspace is a
    // plain pointer that the model still owns.
    return std::pair { selected, *request };
}

std::string AppModel::requestKey(const Workspace& workspace, const std::string& requestID)
{
    // The separator ends the workspace's part of the key, which lets releaseRequestState match a
    // whole workspace by prefix and cut the request ID out again.
    return workspace.id().text() + "|" + requestID;
}

RunState& AppModel::runState(const std::string& requestID, const Workspace& workspace)
{
    // Looking up creates the state on first use. It lives on the heap, so the reference survives
    // changes to the map; hasRunState asks without creating anything.
    auto& slot = runs_[requestKey(workspace, requestID)];
    if (!slot)
        slot = std::make_unique<RunState>();
    return *slot;
}

bool AppModel::hasRunState(const std::string& requestID, const Workspace& workspace) const
{
    return runs_.contains(requestKey(workspace, requestID));
}

SocketSession& AppModel::socketSession(const std::string& requestID, const Workspace& workspace)
{
    auto& slot = sockets_[requestKey(workspace, requestID)];
    if (!slot)
        slot = std::make_unique<SocketSession>(workers_.get());
    return *slot;
}

bool AppModel::hasSocketSession(const std::string& requestID, const Workspace& workspace) const
{
    return sockets_.contains(requestKey(workspace, requestID));
}

namespace {

    template <class Registry>
    void eraseMatching(Registry& registry, const std::string& prefix, const std::function<bool(const std::string&)>& matches)
    {
        // erase returns the next entry, so the iterator advances by itself only when the entry
        // stays. The predicate sees the bare request ID, without the prefix.
        for (auto entry = registry.begin(); entry != registry.end();) {
            if (entry->first.starts_with(prefix) && matches(entry->first.substr(prefix.size())))
                entry = registry.erase(entry);
            else
                ++entry;
        }
    }

}  // namespace

void AppModel::releaseRequestState(
    const Workspace& workspace, const std::function<bool(const std::string&)>& matches, bool stopSends)
{
    // A session's destructor closes its connection, so nothing stays open for a request that
    // is gone.
    const std::string prefix = workspace.id().text() + "|";
    if (stopSends) {
        // The sends are abandoned before their handles are erased, since the handle is the means
        // of reaching them.
        for (const auto& [key, running] : sendCancels_) {
            if (key.starts_with(prefix) && matches(key.substr(prefix.size())))
                running.abandon();
        }
        eraseMatching(sendCancels_, prefix, matches);
    }
    eraseMatching(runs_, prefix, matches);
    eraseMatching(sockets_, prefix, matches);
    for (const auto& [key, session] : mcpSessions_) {
        if (key.starts_with(prefix) && matches(key.substr(prefix.size())))
            session->disconnect();
    }
    eraseMatching(mcpSessions_, prefix, matches);
    // A confirmation still open for a released request is withdrawn, so it can't start a program
    // for a request that is gone.
    if (pendingLaunch_ && pendingLaunch_->workspace->id() == workspace.id() && matches(pendingLaunch_->requestID)) {
        pendingLaunch_.reset();
        emit pendingLaunchChanged();
    }
}

// Because stopSends is false, the handles in sendCancels_ stay too, and the destructor can still
// abandon those sends.
void AppModel::releaseMissingRequests(const Workspace& workspace)
{
    // A send under way goes on: what the server answered still lands in the history.
    releaseRequestState(
        workspace, [&](const std::string& id) { return workspace.collection().request(id) == nullptr; }, false);
}

void AppModel::moveRunState(const Workspace& workspace, const std::string& fromID, const std::string& toID)
{
    const std::string from = requestKey(workspace, fromID);
    const std::string to = requestKey(workspace, toID);
    const auto found = runs_.find(from);
    if (found == runs_.end())
        return;
    std::unique_ptr<RunState> state = std::move(found->second);
    runs_.erase(found);
    // The stop handle moves along with the state, or a later release under the new ID would not
    // find the running send. Sockets and MCP sessions are not moved.
    if (const auto running = sendCancels_.find(from); running != sendCancels_.end()) {
        sendCancels_.insert_or_assign(to, running->second);
        sendCancels_.erase(running);
    }
    runs_[to] = std::move(state);
}

void AppModel::showNotice(const std::string& text)
{
    notice_ = text;
    emit noticeChanged();
    if (platform_.desktop)
        platform_.desktop->announce(text);
    // The previous notice's timer has to go first, or it would clear this notice before its time
    // is up.
    if (noticeTimer_)
        platform_.timers->cancel(*noticeTimer_);
    noticeTimer_ = platform_.timers->after(noticeDuration, [this] {
        noticeTimer_.reset();
        notice_.reset();
        emit noticeChanged();
    });
}

void AppModel::openWebPage(const std::string& url, const std::string& name)
{
    if (platform_.desktop->openURL(url))
        return;
    setAlert(AppAlert("Couldn\u2019t open " + name,
        "No web browser could be started to show " + url
            + ". Copy the address to open it elsewhere, or set up a default web browser (Vellumbry asks xdg-open, "
              "or the browser $BROWSER names).",
        AppAlert::Action { "Copy Address", [this, url] {
                              platform_.desktop->copyText(url);
                              showNotice("Copied the address.");
                          } }));
}

void AppModel::announce(const std::string& sentence)
{
    if (platform_.desktop)
        platform_.desktop->announce(sentence);
}

void AppModel::clearNotice()
{
    // exchange empties noticeTimer_ in the same step, so a cancelled handle is never kept.
    if (noticeTimer_)
        platform_.timers->cancel(*std::exchange(noticeTimer_, std::nullopt));
    if (!notice_)
        return;
    notice_.reset();
    emit noticeChanged();
}

void AppModel::ensureSelection()
{
    if (selection_ || workspaces_.empty())
        return;
    // Only the first workspace is considered: if it has no requests, the selection stays empty
    // even when a later one has some. selectFirstRequest instead falls back to the collection
    // itself.
    const Workspace& first = *workspaces_.front();
    const auto requests = first.collection().allRequests();
    if (requests.empty())
        return;
    setSelection(Selection { first.id(), std::string(Selection::requestPrefix) + requests.front()->id });
}

void AppModel::selectFirstRequest(const Workspace& workspace)
{
    const auto requests = workspace.collection().allRequests();
    setSelection(Selection { workspace.id(),
        requests.empty() ? std::string(Selection::collectionItem)
                         : std::string(Selection::requestPrefix) + requests.front()->id });
}

std::vector<const Workspace*> AppModel::openWorkspaces() const
{
    std::vector<const Workspace*> open;
    for (const auto& workspace : workspaces_)
        open.push_back(workspace.get());
    return open;
}

AppModel::Values AppModel::storedValues(const std::string& scope) const
{
    try {
        return secrets_->values(scope);
    } catch (const SecretStoreError&) {
        // Nothing readable: the scrubber then names every literal anew, and storing reports
        // the keyring's failure when it is asked to commit.
        return {};
    }
}

void AppModel::setCollection(Workspace& workspace, APICollection collection)
{
    workspace.setCollection(std::move(collection));
}

}  // namespace vellumbry::app
