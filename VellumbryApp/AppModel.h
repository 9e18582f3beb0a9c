#pragma once

#include "AppAlert.h"
#include "ClientCertificates.h"
#include "HistoryWriter.h"
#include "Library.h"
#include "Platform.h"
#include "Preferences.h"
#include "RunState.h"
#include "Selection.h"
#include "Settings.h"
#include "SocketSession.h"
#include "Workspace.h"

#include "base/Cancellation.h"
#include "building/SecretScrubber.h"
#include "building/SecretStore.h"
#include "curl/Snippet.h"
#include "pipeline/RequestRunner.h"
#include "model/APICollection.h"

#include <QObject>

#include <atomic>
#include <thread>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::app {

// The app's single observable state: the open collections, the selection, what the window is
// asked to show, and every command the windows and menus call. Lives on the main thread;
// signals say what changed.
class AppModel : public QObject {
    Q_OBJECT
public:
    using Values = std::map<std::string, std::string>;

    struct Services {
        std::shared_ptr<Settings> settings;
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<CertificateVault> certificateVault;
        Platform platform;
        // The app's data folder; the history file is "History/history.json" in it.
        std::filesystem::path dataFolder;
    };

    // Start-up: reads the preferences, reopens every remembered folder and selects a request.
    explicit AppModel(Services services, QObject* parent = nullptr);
    ~AppModel() override;

    Preferences& prefs() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }
    Settings& settings() { return *settings_; }
    Library& library() { return library_; }
    CertificateSettings& certificates() { return *certificates_; }

    // --- State
    const std::vector<std::shared_ptr<Workspace>>& workspaces() const { return workspaces_; }
    const std::optional<Selection>& selection() const { return selection_; }
    void setSelection(std::optional<Selection> selection);
    SidebarMode sidebarMode() const { return sidebarMode_; }
    void setSidebarMode(SidebarMode mode);
    const std::optional<Sheet>& sheet() const { return sheet_; }
    void setSheet(std::optional<Sheet> sheet);
    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(std::optional<AppAlert> alert);
    // The window's answer to the alert: dismisses it, and runs its action when that was chosen.
    void answerAlert(bool runAction);
    const std::optional<std::string>& notice() const { return notice_; }
    const std::optional<PendingScripts>& pendingScripts() const { return pendingScripts_; }
    int focusURL() const { return focusURL_; }

    // --- Lookups and registries
    Workspace* workspace(const std::optional<UUID>& id) const;
    Workspace* currentWorkspace() const;
    // The selected request with its workspace.
    std::optional<std::pair<Workspace*, APIRequest>> selectedRequest() const;
    // Get-or-create, one per request for as long as the request and its workspace are open.
    RunState& runState(const std::string& requestID, const Workspace& workspace);
    bool hasRunState(const std::string& requestID, const Workspace& workspace) const;
    SocketSession& socketSession(const std::string& requestID, const Workspace& workspace);
    bool hasSocketSession(const std::string& requestID, const Workspace& workspace) const;
    static std::string requestKey(const Workspace& workspace, const std::string& requestID);

    void showNotice(const std::string& text);
    void ensureSelection();

    // --- Opening and closing
    void chooseCollectionFolder();
    void openFolder(const std::filesystem::path& folder);
    Workspace* openCollection(const std::filesystem::path& folder, bool create,
        std::optional<std::string> id = std::nullopt, bool byName = false);
    void openRequestedFolder(const std::string& path);
    void migrateNamedSecrets(Workspace& workspace);
    void refuseReadOnly(Workspace& workspace);
    std::string targetFolderID(const Workspace& workspace) const;
    void addRequest(APIRequest request, Workspace& workspace, const std::string& folderID);
    void closeWorkspace(Workspace& workspace);
    void reload(Workspace& workspace);
    void revealInFinder(const Workspace& workspace, const std::optional<std::string>& item = std::nullopt);

    // --- New and imported collections
    // A folder that does not exist yet or has no visible entry; none when cancelled or refused.
    std::optional<std::filesystem::path> askForNewFolder(
        const std::string& name, const std::string& prompt, const std::string& message);
    void newCollection();
    // Writes the collection into a new folder (its secrets in the keyring first) and opens it.
    // Without an argument the pending import is taken.
    void importCollection(std::optional<APICollection> collection = std::nullopt);
    const std::optional<APICollection>& pendingImport() const { return pendingImport_; }
    void setPendingImport(std::optional<APICollection> collection);
    // The report of an import: an alert when the importer left notes, else a notice.
    void reportImport(const APICollection& collection, std::size_t moved);

    // --- Editing and saving
    // The request as the editors see it; a placeholder when it is gone.
    APIRequest request(const std::string& id, const Workspace& workspace) const;
    void updateRequest(const APIRequest& edited, Workspace& workspace);
    void scheduleSave(const std::string& requestID, Workspace& workspace);
    void saveRequest(const std::string& requestID, Workspace& workspace, bool commit);
    void saveAll();
    // At quit: every pending edit is committed.
    void prepareToQuit();
    bool hasPendingSave(const std::string& requestID, const Workspace& workspace) const;
    bool isUncommitted(const std::string& requestID, const Workspace& workspace) const;

    // --- Tree edits
    void newRequest(RequestKind kind, Workspace* workspace = nullptr, std::optional<std::string> folder = std::nullopt);
    void newFolder(Workspace* workspace = nullptr, std::optional<std::string> parent = std::nullopt);
    void rename(const Selection& selection, const std::string& name);
    void renameCollection(Workspace& workspace, const std::string& name);
    void duplicate(const Selection& selection);
    void moveToTrash(const Selection& selection);
    void saveSettings(RequestDefaults defaults, std::string docs, const std::optional<std::string>& folderID,
        Workspace& workspace);
    RequestDefaults requestDefaults(const std::optional<std::string>& folderID, const Workspace& workspace) const;

    // --- Sending
    // Asks first when the collection's scripts are not trusted and something would run
    // (runScripts absent); else runs the send off the main thread and applies its outcome here.
    void send(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts = std::nullopt);
    // The answer to the script question: run them (and trust the collection), or send without.
    void confirmPendingScripts(bool run);
    void cancelPendingScripts();
    RunInput makeRunInput(const APIRequest& request, const Workspace& workspace, std::optional<bool> runScripts);

    // --- Script trust
    // Adds the collection to "trustedScripts": its scripts run without asking from now on.
    void trustScripts(const std::string& secretID);
    bool trustsScripts(const std::string& secretID) const;

    // --- History
    const History& history() const { return history_; }
    const std::optional<UUID>& historySelection() const { return historySelection_; }
    void setHistorySelection(std::optional<UUID> id);
    // Adds the entry of a finished send or connect and writes the file a second later.
    void recordHistory(const Workspace& workspace, const APIRequest& request, std::string_view url,
        const std::optional<HTTPResponse>& response, std::optional<std::string> error,
        const std::vector<std::string>& storedSecrets = {});
    void clearHistory();
    void removeHistoryEntry(const UUID& id);
    void scheduleHistorySave();
    static constexpr std::chrono::milliseconds historySaveDelay { 1000 };
    // "Open Request" of a history entry: selects the request when its collection still has it,
    // else adds the stored copy (its masked secrets emptied) to a writable open collection.
    void addHistoryRequest(const APIRequest& stored, const std::optional<std::string>& collectionName);

    // --- Environments
    void selectEnvironment(std::optional<std::string> id, Workspace& workspace);
    // The active environment's values (secrets from the keyring, script values over them) and name.
    std::pair<Values, std::string> resolvedEnvironment(const Workspace& workspace) const;
    std::optional<APIEnvironment> saveEnvironment(APIEnvironment environment, Workspace& workspace);
    std::optional<APIEnvironment> addEnvironment(APIEnvironment environment, const Values& secrets, Workspace& workspace);
    std::optional<APIEnvironment> newEnvironment(Workspace& workspace);
    void deleteEnvironment(const std::string& id, Workspace& workspace);

    // --- Conversion and copies
    // Writes a read-only collection as OpenCollection YAML into a new folder the user names (its
    // literal secrets moved to the keyring, its stored secrets and script trust carried over),
    // then closes it and opens the copy. The old folder and its keyring values stay as they were.
    void convertCollection(Workspace& workspace);
    // The request on the clipboard as a curl command, or as code: variables filled in, keyring
    // secrets kept as {{name}}, no script run.
    void copyAsCurl(const APIRequest& request, Workspace& workspace);
    void copySnippet(const APIRequest& request, SnippetLanguage language, Workspace& workspace);
    // A pasted curl command as a new request of the current collection (a new collection when none
    // is open). The sentence for the paste sheet when nothing was added; none closes the sheet.
    std::optional<std::string> importCurl(const std::string& text);
    // Lets the user choose a body file again after a send could not read it: every use of the
    // old path in the request's body gets the new one.
    void relinkFile(const std::string& oldPath, const std::string& requestID, Workspace& workspace);
    // Stores what the scrubber took out of a collection: its own values under the scope, each
    // environment's under that environment's scope. A value the keyring refuses goes back into
    // `collection` from `original`, so no file names a value that was not stored.
    SecretScrubber::CommitReport moveSecretsToKeychain(const SecretScrubber::Result& result, APICollection& collection,
        const APICollection& original, const std::string& scope);
    // The enabled secret variables of the selected environment, in order.
    std::vector<std::string> environmentSecretNames(const Workspace& workspace) const;
    // The items of a folder (the empty id: the collection's root); none for a folder that is gone.
    std::vector<CollectionItem> items(const std::string& folderID, const Workspace& workspace) const;
    // An open panel for a local MCP server's folder; the bundle export sheet for the folder chosen.
    void chooseMCPBundleFolder();

    static constexpr std::chrono::milliseconds saveDelay { 900 };
    static constexpr std::chrono::milliseconds noticeDuration { 5000 };

signals:
    void workspacesChanged();
    void selectionChanged();
    void sidebarModeChanged();
    void sheetChanged();
    void alertChanged();
    void noticeChanged();
    void pendingScriptsChanged();
    void pendingImportChanged();
    void historyChanged();
    void historySelectionChanged();
    void focusURLChanged();

private:
    void raise(const std::string& title, const std::string& message);
    void applyOutcome(const std::string& key, const UUID& workspaceID, const UUID& token, RunOutcome outcome,
        const APIRequest& sent, const Values& environmentSent);
    void selectFirstRequest(const Workspace& workspace);
    void forgetSaving(const std::string& key);
    // Releases run states (and later sockets and sessions) of the workspace's requests that match.
    void releaseRequestState(const Workspace& workspace, const std::function<bool(const std::string&)>& matches);
    void releaseMissingRequests(const Workspace& workspace);
    std::vector<const Workspace*> openWorkspaces() const;
    Values storedValues(const std::string& scope) const;
    void reportKeyringFailures(const std::vector<std::string>& failures);
    // After a commit: the notice naming what moved to the keyring (when `movedTail` is given:
    // the sentence after "… to your keyring."), then the alert for what could not be stored.
    void reportCommit(const SecretScrubber::CommitReport& report, std::optional<std::string_view> movedTail);
    void setCollection(Workspace& workspace, APICollection collection);
    std::string newEnvironmentID(const std::string& name, const Workspace& workspace) const;

    std::shared_ptr<Settings> settings_;
    std::shared_ptr<SecretStore> secrets_;
    Platform platform_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<CertificateSettings> certificates_;
    Library library_;

    // All of the state below is touched on the main thread only, so none of it is locked.
    std::vector<std::shared_ptr<Workspace>> workspaces_;
    std::optional<Selection> selection_;
    SidebarMode sidebarMode_ = SidebarMode::collections;
    std::optional<Sheet> sheet_;
    std::optional<AppAlert> alert_;
    std::optional<std::string> notice_;
    std::optional<Timers::Handle> noticeTimer_;
    std::optional<PendingScripts> pendingScripts_;
    std::optional<APICollection> pendingImport_;
    History history_;
    std::optional<UUID> historySelection_;
    std::optional<Timers::Handle> historyTimer_;
    std::unique_ptr<HistoryWriter> historyWriter_;

    std::shared_ptr<RequestRunner> runner_;
    // Read by transfer threads on every trust decision; written on the main thread by the setting.
    std::shared_ptr<std::atomic<bool>> allowInsecure_ = std::make_shared<std::atomic<bool>>(false);
    // One thread per send; each posts its outcome back here and is joined (after its send is
    // cancelled) when the model goes away.
    std::vector<std::thread> sendThreads_;
    std::map<std::string, CancelToken> sendCancels_;
    int focusURL_ = 0;

    // Keyed by requestKey(): workspace id, "|", request id.
    std::map<std::string, std::unique_ptr<RunState>> runs_;
    std::map<std::string, std::unique_ptr<SocketSession>> sockets_;
    std::map<std::string, Timers::Handle> saves_;
    std::map<std::string, APIRequest> baselines_;
    std::set<std::string> uncommitted_;

    // Conversion and copies
    // The open workspace itself, so that it outlives a modal panel that lets others close it.
    std::shared_ptr<Workspace> sharedWorkspace(const Workspace& workspace) const;
    void copyRequest(const APIRequest& request, std::optional<SnippetLanguage> language, Workspace& workspace);
    // The "Convert…" button of the alerts that refuse a change to a read-only collection.
    AppAlert::Action convertAction(const Workspace& workspace);
};

}  // namespace vellumbry::app
