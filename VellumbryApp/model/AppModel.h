#pragma once

#include "AppAlert.h"
#include "ClientCertificates.h"
#include "EnvironmentDraft.h"
#include "FolderWatcher.h"
#include "HistoryWriter.h"
#include "ImportKind.h"
#include "KeptEditStore.h"
#include "Library.h"
#include "MCPSession.h"
#include "PickedFiles.h"
#include "Platform.h"
#include "Preferences.h"
#include "RunState.h"
#include "Selection.h"
#include "Settings.h"
#include "SheetEdits.h"
#include "SocketSession.h"
#include "Tabs.h"
#include "Workers.h"
#include "Workspace.h"

#include "base/Cancellation.h"
#include "building/SecretScrubber.h"
#include "building/SecretStore.h"
#include "curl/RequestPrefill.h"
#include "curl/Snippet.h"
#include "pipeline/RequestRunner.h"
#include "storage/FieldMerge.h"
#include "tools/RateLimitBook.h"
#include "model/APICollection.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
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
        // Where the sample collection goes; empty: the user's documents folder.
        std::filesystem::path documentsFolder;
        // The history and the remembered folders are read only by loadRemembered(), so that
        // the window can be drawn before a long history and a large collection are read.
        bool loadLater = false;
    };

    // Start-up: reads the preferences and the history, reopens every remembered folder and
    // selects a request.
    explicit AppModel(Services services, QObject* parent = nullptr);
    // Reads the history and reopens the remembered folders, selecting a request; once, whoever
    // calls it first.
    void loadRemembered();
    ~AppModel() override;

    Preferences& prefs() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }
    Settings& settings() { return *settings_; }
    Library& library() { return library_; }
    CertificateSettings& certificates() { return *certificates_; }
    // Adds the client certificate of a PKCS #12 file: opened and put in the keyring on a worker,
    // then its row is added here. `done` gets, on the main thread, nothing once the row is there
    // or the sentence why it isn't. Cancelling the token before the row is added, or the model
    // going away first, leaves nothing of the file in the keyring: either the import completes
    // with its row, or it leaves no trace.
    CancelToken addClientCertificate(std::string p12, std::string passphrase, ClientCertificate made,
        std::function<void(std::optional<std::string>)> done);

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
    // Shows a web page (`name` says which, "Vellumbry Help") in the browser; where no browser
    // could be started, an alert says so in the window and offers to copy the address.
    void openWebPage(const std::string& url, const std::string& name);
    const std::optional<PendingScripts>& pendingScripts() const { return pendingScripts_; }
    int focusURL() const { return focusURL_; }
    // "Go to URL": asks the URL field of the shown request to take the keyboard focus.
    void goToURL();
    // The chosen tab of the request editor and of the response side, kept from request to request.
    RequestTab requestTab() const { return requestTab_; }
    void setRequestTab(RequestTab tab);
    ResponseTab responseTab() const { return responseTab_; }
    void setResponseTab(ResponseTab tab);
    // The runner of every send, with its HTTP client: the tool sheets run through it, and the
    // settings clear its cookies.
    const std::shared_ptr<RequestRunner>& runner() const { return runner_; }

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
    // The user dismissed the notice before its time was up.
    void clearNotice();
    // Tells screen readers the outcome of what the user did, in the sentence the window shows
    // for it; nothing is shown besides.
    void announce(const std::string& sentence);
    void ensureSelection();

    // --- Opening and closing
    void chooseCollectionFolder();
    void openFolder(const std::filesystem::path& folder);
    Workspace* openCollection(const std::filesystem::path& folder, bool create,
        std::optional<std::string> id = std::nullopt, bool byName = false);
    void openRequestedFolder(const std::string& path);
    // A request another program's link describes: shown to the user first (method and URL as
    // they will be sent, hidden characters made visible), added to the current folder only when
    // the user agrees, and never sent by the link.
    void addPrefilledRequest(const RequestPrefill& prefill);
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

    // --- Imports and the sample collection
    // The file panel for the kind; a chosen file is imported, a cancelled panel does nothing.
    void chooseImportFile(ImportKind kind);
    // Reads the file with the kind's reader on a worker; then, here, a collection is offered and
    // a Postman environment joins the current collection. Failures become the alert naming the
    // file.
    void importFile(const std::filesystem::path& file, ImportKind kind);
    // Import files still being read.
    bool importing() const { return importsReading_ > 0; }
    // With a writable collection current the window asks where the import goes (pendingImport);
    // otherwise it becomes a new collection folder.
    void offerImport(APICollection collection);
    // The pending import as one new folder at the current collection's root, with its defaults,
    // its environments added beside the collection's and its secrets in the keyring.
    void importIntoCurrentCollection();
    // Writes the sample into the documents folder the first time, then opens or selects it.
    void openSampleCollection();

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

    // --- Changes on disk
    // The folders' files belong to the user and to Git as much as to the app: a change another
    // program made is read in (the watcher sees it, or the window becoming active has every
    // folder looked at) and never written over. An edit waiting to be saved while its file
    // changes goes on over the file's version when the two changed different fields (FieldMerge);
    // when both changed a field, when the file went away or refused the save, the edit is kept
    // aside here, the editor shows the file's version, and an alert asks what to keep.
    struct KeptEdit {
        UUID id = UUID::random();
        UUID workspace;
        // The request as the user edited it.
        APIRequest mine;
        // The request as the app last read or wrote its file: what the edit started from, the
        // base of the merge with the file as it is now. None: unknown, the edit is taken whole.
        std::optional<APIRequest> baseline;
        bool fileDeleted = false;
        // Why the file refused the save (a read-only file, a link out of the collection), in the
        // sentence the user is shown; none when the file changed or went away instead.
        std::optional<std::string> refusal;
        // Read back without its secrets (the keyring refused or does not answer): where the edit
        // held one, it holds the file's value, and the question says so.
        bool secretsMissing = false;

        // Read back without its secrets, which were all it changed: nothing is left to choose,
        // and the user is told so rather than the edit going without a word.
        bool keepsNothing() const;
    };
    // Looks at every open folder again, off the main thread; what changed is read in.
    void checkFolders();
    // Whether a look at an open folder is due (the watcher saw a change) or under way.
    bool lookingAtFolders() const { return !checkTimers_.empty() || !checking_.empty(); }
    // Reads the folder again now and takes what changed on disk: changed and new files show
    // what they hold, deleted ones go, unreadable ones are listed in the collection's problems.
    // An edit waiting to be saved stays while its file is unchanged, is merged with a change of
    // other fields, and is kept aside when both changed a field.
    void rereadFolder(Workspace& workspace);
    // Oldest first; the alert asks about the first.
    const std::vector<KeptEdit>& keptEdits() const { return keptEdits_; }
    // The alert's answers for the kept edit with this id. Keeping it writes the user's changes
    // over the file as it is now, field by field: a field only the file changed keeps the file's
    // value, a field both changed takes the user's (a file gone is made again; one that does not
    // read is replaced). Or it is given up for the file's version.
    void keepMyVersion(const UUID& keptEdit);
    void keepFilesVersion(const UUID& keptEdit);
    // How long the watcher lets a burst of changes (a checkout, a merge) settle before it reads.
    static constexpr std::chrono::milliseconds watchDelay { 250 };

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

    // --- Sheets' edits of a file another program may change meanwhile
    // A sheet edits a copy made from its file (the base) and saves only what the user changed in
    // it, merged field by field onto the file as it is then (SheetEdits): a change another
    // program made to a field the user did not touch is kept. A field both changed, or a file that
    // went away, is asked about first; without `keepMine`, the user's answer to that.
    // The settings sheet's copy: the defaults and docs of the folder (none: the collection).
    SheetEdits::Settings settingsEdit(const std::optional<std::string>& folderID, const Workspace& workspace) const;
    // The question comes as the model's alert, whose "Keep My Version" or "Save It Again" saves
    // again with `keepMine`; the other answer leaves the file as it is.
    void saveSettings(const SheetEdits::Settings& base, const SheetEdits::Settings& edit,
        const std::optional<std::string>& folderID, Workspace& workspace, bool keepMine = false);
    // The environments sheet stays open while it asks: the question to ask before saving the
    // sheet's edit of an environment (what changed on disk read in first), none when the save
    // needs no choice. The alert's actions do nothing: its "Keep My Version" (or "Save It Again")
    // is saving with `keepMine`.
    std::optional<AppAlert> environmentQuestion(
        const APIEnvironment& base, const APIEnvironment& edit, Workspace& workspace);
    struct EnvironmentSave {
        std::optional<APIEnvironment> saved; // none: not saved (an alert said why), or asked
        std::optional<AppAlert> question;
    };
    EnvironmentSave saveEnvironment(
        const APIEnvironment& base, const APIEnvironment& edit, Workspace& workspace, bool keepMine = false);

    // --- Sheets' drafts
    // What an open Environments or settings sheet edits is held here, not in the sheet, which
    // shows it and hands in what the user types. It follows its file: another program's change to
    // a field the user did not touch comes in, a file moved or renamed takes it along, a file
    // deleted leaves it whole. A save merges it by field onto the file as it is then. One that
    // the sheet leaves unanswered (the app quitting, a signal, logout, the sheet closed) is kept
    // aside like a request's edit: with the edits kept aside in the app's data while the app is
    // closed, and asked about.
    using SecretValues = EnvironmentDraft::SecretValues;
    struct EnvironmentSheetEdit {
        // The file as the edit stands on, and the user's copy; their id follows the file.
        APIEnvironment base;
        APIEnvironment edit;
        // The values of the copy's secret rows by row id, as read from the keyring or typed, and
        // as they were read.
        SecretValues secrets;
        SecretValues secretsRead;
        // The file as last seen; none once it went away.
        std::optional<APIEnvironment> fileSeen;
        // The keyring did not answer when the environment was taken up: nothing is saved.
        bool secretsUnread = false;
        bool changed() const { return !(edit == base) || secrets != secretsRead; }
    };
    struct SettingsSheetEdit {
        // The folder (none: the collection); follows a move of the folder.
        std::optional<std::string> folderID;
        SheetEdits::Settings base;
        SheetEdits::Settings edit;
        SheetEdits::Settings fileSeen;
        bool changed() const { return !(edit == base); }
    };
    struct SheetDraft {
        UUID id = UUID::random();
        UUID workspace;
        std::variant<EnvironmentSheetEdit, SettingsSheetEdit> value;
    };
    // A sheet takes up what it edits; none when there is no such environment.
    std::optional<UUID> takeUpEnvironment(Workspace& workspace, const std::string& environmentID);
    UUID takeUpSettings(Workspace& workspace, const std::optional<std::string>& folderID);
    // An open draft; none once it ended.
    const SheetDraft* sheetDraft(const UUID& id) const;
    // What the sheet's fields hold now.
    void editEnvironmentDraft(const UUID& id, APIEnvironment edit, SecretValues secrets);
    void editSettingsDraft(const UUID& id, RequestDefaults defaults, std::string docs);
    // Writes the environment draft when it changed: its new secret values to the keyring, the
    // file merged by field onto what it holds now, then the keyring loses the names no row
    // accounts for. A field both changed, or the file gone, is asked first (the question is
    // returned, and saving with `keepMine` is its "Keep My Version"); a keyring that does not
    // answer keeps everything as typed (the problem is returned).
    struct EnvironmentCommit {
        enum class Outcome { unchanged, saved, notSaved, asked, keyringFailed };
        Outcome outcome = Outcome::unchanged;
        std::optional<AppAlert> question;
        std::string keyringProblem;
    };
    EnvironmentCommit commitEnvironmentDraft(const UUID& id, bool keepMine = false);
    // Save: the settings draft merged onto the file and written, or kept aside with the question
    // about the file's own change. The draft ends.
    void saveSettingsDraft(const UUID& id);
    // The user gave the draft up, or it was saved: it ends.
    void dropSheetDraft(const UUID& id);
    // The sheet went away without the user's answer: a changed draft is kept aside and asked about.
    void leaveSheetDraft(const UUID& id);
    const std::vector<SheetDraft>& keptSheetDrafts() const { return keptSheetDrafts_; }

    // --- Sending
    // Asks first when the collection's scripts are not trusted and something would run
    // (runScripts absent); else runs the send off the main thread and applies its outcome here.
    void send(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts = std::nullopt);
    // The answer to the script question: run them (and trust the collection), or send without.
    void confirmPendingScripts(bool run);
    void cancelPendingScripts();
    RunInput makeRunInput(const APIRequest& request, const Workspace& workspace, std::optional<bool> runScripts);
    // What no send or connect goes without, said in an alert instead: the environment in use
    // gone (once), the collection's settings never read (its root file did not read when it was
    // opened). True when refused.
    bool refusesToSend(const APIRequest& request, Workspace& workspace);
    // Why the collection's settings are unknown (its root file did not read when it was opened),
    // in the sentence the user is shown; none once they were read.
    static std::optional<std::string> unknownSettings(const Workspace& workspace);
    // The trust check of a send or connect: with no decision given, an untrusted collection with
    // something to run raises the question (pendingScripts) and the caller stops. True when asked.
    bool asksAboutScripts(const APIRequest& request, Workspace& workspace, std::optional<bool> runScripts);
    // Before a request sends a file outside its collection folder that the user never chose (its
    // path came with the request, from a clone, a paste or an import), the user agrees to it in a
    // question naming the file, and the collection may send it from then on. False when the user
    // declined. Modal: the caller looks its request up again afterwards.
    bool agreesToOutsideFiles(const APIRequest& request, const Workspace& workspace);

    // --- Sending (tools and rate limits)
    // What a running send took along: its outcome is applied only while its token is the run
    // state's current one.
    struct SendTask {
        std::string key;  // requestKey() of the request
        UUID workspace;
        UUID token;
        APIRequest request;  // as it was when the send started
        Values environment;  // the environment's values as sent
        // Values the send took from the keyring, masked wherever the history entry shows them.
        std::vector<std::string> storedSecrets;
        // The same by the name a reference reaches them with: the environment's over the
        // collection's, as the variable layers resolve them.
        Values storedNames;
    };
    // Any thread (the transport's, while a response streams): the event joins the run state's
    // live events on the main thread, unless a newer send has taken the state over by then.
    void deliverLiveEvent(SSEEvent event, QPointer<RunState> state, const UUID& token);
    // A finished send: its run state, the script-changed values, the rate limit and the history.
    void applyOutcome(RunOutcome outcome, const SendTask& task);
    // The runtime values are replaced; environment changes become in-memory overrides of the
    // chosen environment (a removed variable reads as empty), never written anywhere.
    void applyScriptValues(const RunOutcome& outcome, Workspace& workspace, const Values& sent);
    const RateLimitBook& rateLimits() const { return rateLimits_; }
    // Without a host (absent or empty) nothing is recorded.
    void recordRateLimit(const HTTPResponse& response, const std::optional<std::string>& host);
    void recordRateLimit(const RateLimitReading& reading);
    // A request built (its before-request scripts run when trusted) but not sent, or the one
    // sentence why not. `done` gets the result on the main thread while the model exists;
    // cancelling the token gives up on a script that is still running.
    using PrepareResult = std::variant<PreparedRequest, std::string>;
    CancelToken prepareRequest(const APIRequest& request, const Workspace& workspace, const std::string& label,
        std::function<void(PrepareResult)> done);
    // The tool sheets for the selected HTTP or GraphQL request.
    void openBurst();
    void openFetchAllPages();

    // --- Script trust
    // Adds the collection to "trustedScripts": its scripts run without asking from now on.
    void trustScripts(const std::string& secretID);
    bool trustsScripts(const std::string& secretID) const;

    // --- WebSocket and MCP sessions
    // The Send/Connect command for the selected request: by its kind, a send, a WebSocket
    // connect or close, an MCP connect or tool call. With no request selected, or the history
    // shown in its place, a notice says why nothing goes out and what to choose.
    void sendSelected();
    // Cancel for the selected request: its MCP operation, its WebSocket connection or its send.
    void cancelSelected();
    // Asks first when the collection's scripts are not trusted and would run (runScripts
    // absent); else runs the before-request scripts off the main thread, connects and records
    // the connect in the history.
    void connectWebSocket(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts = std::nullopt);
    // Resolves the request's MCP settings; a local program waits for confirmation first.
    void connectMCP(const std::string& requestID, Workspace& workspace);
    const std::optional<PendingLaunch>& pendingLaunch() const { return pendingLaunch_; }
    // Starts the waiting program and connects its session.
    void confirmPendingLaunch();
    // Declines: nothing starts.
    void cancelPendingLaunch();
    // Calls the request's tool with its arguments (variables filled in) on its MCP session.
    void callTool(const std::string& requestID, Workspace& workspace);
    // Get-or-create, one per request for as long as the request and its workspace are open.
    MCPSession& mcpSession(const std::string& requestID, const Workspace& workspace);
    bool hasMCPSession(const std::string& requestID, const Workspace& workspace) const;

    // --- Recent sends, for the tray panel and the global hot key
    // A history entry resolved to an open collection and the request it holds now.
    struct RecentSend {
        HistoryEntry entry;
        std::shared_ptr<Workspace> workspace;
        APIRequest request;
    };
    // Newest first, one per request, only what can still be sent (an HTTP or GraphQL request of
    // an open collection); at most `limit`.
    std::vector<RecentSend> recentSends(std::size_t limit) const;
    // The entry's request in the first open collection of the entry's collection name; none when
    // that collection is closed, the request is gone or is no longer HTTP or GraphQL.
    std::optional<RecentSend> recentSend(const HistoryEntry& entry) const;

    // --- History
    const History& history() const { return history_; }
    const std::optional<UUID>& historySelection() const { return historySelection_; }
    void setHistorySelection(std::optional<UUID> id);
    // Adds the entry of a finished send or connect and writes the file a second later.
    void recordHistory(const Workspace& workspace, const APIRequest& request, std::string_view url,
        const std::optional<HTTPResponse>& response, std::optional<std::string> error,
        const std::vector<std::string>& storedSecrets = {}, const Values& storedNames = {});
    void clearHistory();
    void removeHistoryEntry(const UUID& id);
    void scheduleHistorySave();
    static constexpr std::chrono::milliseconds historySaveDelay { 1000 };
    // "Open Request" of a history entry: selects the request when its collection still has it,
    // else adds the stored copy to a writable open collection, its masked secrets emptied and
    // named in the notice.
    void addHistoryEntryToCollection(const HistoryEntry& entry);

    // --- Environments
    void selectEnvironment(std::optional<std::string> id, Workspace& workspace);
    // The active environment's values (secrets from the keyring, script values over them) and name.
    std::pair<Values, std::string> resolvedEnvironment(const Workspace& workspace) const;
    // A changed name (made unique among the collection's environments) takes the file along, to
    // one named after it, with the choice of the environment in use and its secrets.
    std::optional<APIEnvironment> saveEnvironment(APIEnvironment environment, Workspace& workspace);
    std::optional<APIEnvironment> addEnvironment(APIEnvironment environment, const Values& secrets, Workspace& workspace);
    std::optional<APIEnvironment> newEnvironment(Workspace& workspace);
    void deleteEnvironment(const std::string& id, Workspace& workspace);
    // Where the secret values of the collection's environment with this id are kept
    // (EnvironmentSecrets).
    std::string environmentSecretScope(const Workspace& workspace, const std::string& environmentID) const;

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
    // A file for a request of the workspace to send, chosen in the open panel (a copy in the
    // collection, or the file where it is, which the collection may send from now on): the path
    // text to store, or none when cancelled. Modal: the caller looks its request up again
    // afterwards.
    std::optional<std::string> pickFileForCollection(const Workspace& workspace);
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

    // --- Responses
    // Puts a text on the clipboard.
    void copyText(const std::string& text);
    // Save Body: a save panel offering `suggestedName`, then the bytes written off the main thread,
    // atomically, so a failed write leaves no half file; the failure is told in an alert. Shared,
    // so that a body of hundreds of megabytes is not copied to be saved.
    void saveResponseBody(std::shared_ptr<const std::string> bytes, const std::string& suggestedName);
    // Work a window must not wait for (colouring a large body, decoding an image) on a thread of
    // the model's workers; the action `work` returns runs on the main thread unless the model went
    // away meanwhile. That action checks that its view still exists.
    void runInBackground(std::function<std::function<void()>()> work) { startWorker(std::move(work)); }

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
    void requestTabChanged();
    void responseTabChanged();
    void pendingLaunchChanged();
    void rateLimitsChanged();
    // Another program moved or renamed the request's file: what shows the request goes on
    // showing it under its new id. Sent before the collection changes.
    void requestMoved(const UUID& workspace, const std::string& fromID, const std::string& toID);
    // An open sheet's draft changed other than by the sheet: its file's change came in, its file
    // moved or went away, or it was saved.
    void sheetDraftChanged(const UUID& draft);

private:
    void raise(const std::string& title, const std::string& message);
    // Why Send has nothing to send now, and what to choose.
    std::string nothingToSendNotice() const;
    // Reads the history file the first time; every change to the history comes after it.
    void loadHistory();
    void selectFirstRequest(const Workspace& workspace);
    // Where a new item goes: the given workspace, else the current one. None (after offering to
    // open a folder, or refusing a read-only collection) when there is nowhere to write.
    Workspace* writableTarget(Workspace* workspace);
    void forgetSaving(const std::string& key);
    // Releases run states, sockets and sessions of the workspace's requests that match; their
    // sends stop too, unless `stopSends` is false.
    void releaseRequestState(
        const Workspace& workspace, const std::function<bool(const std::string&)>& matches, bool stopSends = true);
    void releaseMissingRequests(const Workspace& workspace);
    // A renamed or moved request keeps what its last send showed, and a send still running
    // shows its outcome there.
    void moveRunState(const Workspace& workspace, const std::string& fromID, const std::string& toID);
    // A send whose request went away while it ran: its outcome goes to the history alone.
    void applyOutcomeWithoutRequest(RunOutcome outcome, const SendTask& task, Workspace& workspace);
    // The rate limit, the values scripts changed and the history entry of a finished send.
    void recordFinishedSend(const RunOutcome& outcome, const std::optional<HTTPResponse>& response,
        const SendTask& task, Workspace& workspace);
    std::vector<const Workspace*> openWorkspaces() const;
    Values storedValues(const std::string& scope) const;
    void reportKeyringFailures(const std::vector<std::string>& failures);
    // The alert of a save whose file could not be written, once its keyring values were put
    // back; `keyringRefusal` is the keyring's sentence when it kept the new ones.
    void raiseFailedSave(
        const std::string& title, const std::string& error, const std::optional<std::string>& keyringRefusal);
    // After a commit: the notice naming what moved to the keyring (when `movedTail` is given:
    // the sentence after "… to your keyring."), then the alert for what could not be stored.
    void reportCommit(const SecretScrubber::CommitReport& report, std::optional<std::string_view> movedTail);
    void setCollection(Workspace& workspace, APICollection collection);
    // Reads the folder again when the file at `relative` is not as the app last saw it.
    void readInChanged(Workspace& workspace, const std::string& relative);
    // A file name for the environment, free in its folder and among the collection's other
    // environments (`ownID` is the environment's own, which it may keep).
    std::string newEnvironmentID(
        const std::string& name, const Workspace& workspace, const std::string& ownID = {}) const;
    void followRenamedEnvironment(Workspace& workspace, const std::string& oldID, const std::string& newID);
    std::optional<APIEnvironment> environmentInUse(const Workspace& workspace) const;
    // Another program renamed or moved environments' files (`moves`, from the read that brought
    // `before` to what the workspace holds now): the keyring's values go with a new name, and the
    // choice of the environment in use follows its file, else the one environment of its name;
    // one in use that went with nothing to follow is told at the next send.
    void followEnvironments(Workspace& workspace, const std::vector<APIEnvironment>& before,
        const std::map<std::string, std::string>& moves);
    // The first send after the environment in use went says so instead of sending its
    // {{references}} unresolved; true when it did.
    bool saysEnvironmentGone(Workspace& workspace);
    // Secrets kept under an environment's file name, as they were before, go to its name.
    void keepEnvironmentSecretsByName(Workspace& workspace);

    // Changes on disk
    // What a read of a folder found: the collection, or why its root file did not read (with
    // the requests and environments listed without it, when the folder is a collection still).
    struct FolderRead {
        std::optional<APICollection> collection;
        std::optional<std::string> rootProblem;
        FileStamps files;
    };
    static FolderRead readFolder(const std::filesystem::path& root);
    // The items and environments of a collection folder whose root file did not read.
    static std::optional<APICollection> readWithoutRoot(const std::filesystem::path& root, FileStamps* stamps);
    // The watcher saw a change: the folder is looked at once the burst has settled.
    void folderChanged(const UUID& workspace);
    // Looks at the folder off the main thread and reads it when something changed. A read
    // overtaken by the app's own write is dropped and made again.
    void checkFolder(const UUID& workspace);
    // Takes a read of the folder in; one made whatever the look said settles the read owed to
    // the edits kept aside there.
    void applyRead(Workspace& workspace, FolderRead read, bool settlesOwedRead = true);
    // Request files the read no longer finds, each with the one new file that holds the same
    // request (its bytes, or its content apart from the name): a file or folder moved or renamed.
    std::map<std::string, std::string> movedRequests(const Workspace& workspace, const FolderRead& read) const;
    // Environment files the read no longer finds, each with the new one Git would call it renamed to.
    std::map<std::string, std::string> movedEnvironments(const Workspace& workspace, const FolderRead& read) const;
    // An edit, kept aside or waiting to be saved, and a send's state follow their moved file.
    void followMoves(Workspace& workspace, FolderRead& read, const std::map<std::string, std::string>& moves);
    // The request that stands now where a kept edit's file was deleted, under another file name:
    // one of the same name in the file's folder, or anywhere as alike as Git calls a rename (the
    // most alike). None when there is none, or two as alike.
    std::optional<std::string> standingUnderAnotherName(const Workspace& workspace, const KeptEdit& kept) const;
    // The selection follows its moved request, quietly, before the collection changes (so that
    // the request screen stays the same screen); true when it did.
    bool selectMoved(const Workspace& workspace, const std::map<std::string, std::string>& moves);
    // A selected problem row whose file reads again gives way to the file's request.
    void selectMendedFile(const Workspace& workspace);
    // Where "Save It Again" writes a request whose file was deleted: where it was, unless its
    // folder is gone (then the nearest folder above) or a name that differs only in case is
    // there (then a free name).
    std::string pathToSaveAgain(const Workspace& workspace, const std::string& requestID) const;
    void watchFolders(const Workspace& workspace);
    // The request's edit goes aside (with the sentence why its file refused it, if it did); the
    // file's version comes in with the folder's next read, and the question waits for it.
    void setAside(Workspace& workspace, const std::string& requestID, std::optional<std::string> refusal = std::nullopt);
    // The same, with the file's version already being read in. False when there is no edit.
    bool keepAside(Workspace& workspace, const std::string& requestID, std::optional<std::string> refusal);
    // Asks about the first edit kept aside whose file's version is read in; an edit that the file
    // changed only in other fields is saved over it without a question.
    void askAboutKeptEdit();
    // The question about a kept edit, with the file as the app last read it; none when there is
    // nothing to choose (the edit and the file changed different fields).
    std::optional<AppAlert> keptEditQuestion(const KeptEdit& kept);
    // The question shown about an edit whose file changed again (`changed`, by the read just
    // taken in) is asked anew when it would name other values.
    void reviewKeptEditQuestion(const Workspace& workspace, const std::set<std::string>& changed);
    std::optional<KeptEdit> takeKeptEdit(const UUID& id);
    // Edits kept aside outlive the app: written to the app's data folder (with the edits still
    // held, when `withHeldEdits`: quitting, closing), and asked about again when the collection
    // opens.
    std::vector<KeptEditStore::Record> keptEditRecords(const Workspace& workspace, bool withHeldEdits) const;
    void storeKeptEdits(const Workspace& workspace, bool withHeldEdits);
    // The alert saying the kept-edits file did not read and was put aside, once.
    void reportKeptEditsSetAside();
    void restoreKeptEdits(Workspace& workspace);
    // A question that no longer applies goes: the file holds the edit, or is back as the app read
    // it (the edit then waits to be saved again), or was deleted or came back since it was asked.
    void reviewKeptEdits(Workspace& workspace);
    void takeUpAgain(Workspace& workspace, const APIRequest& mine, APIRequest onDisk);
    void withdrawKeptEditQuestion(const UUID& keptEdit);
    // The requests of the workspace with an edit not yet written as it is.
    std::vector<std::string> heldEdits(const Workspace& workspace) const;
    // The secrets a save after a pause stored before their edit was committed go back to what the
    // keyring held before, unless the request still names them.
    void releaseHeldSecrets(const std::string& key, const Workspace& workspace, const APIRequest& request);
    // All of them go back: their edit was given up, or waits aside for the user's choice.
    void giveBackHeldSecrets(const std::string& key, const Workspace& workspace);

    // Sheets' drafts
    void followSheetFiles(const UUID& workspace);
    // Drafts follow their environment file or folder moved or renamed by another program
    // (`environmentMoves`: movedEnvironments of this read).
    void followSheetMoves(
        const Workspace& workspace, const FolderRead& read, const std::map<std::string, std::string>& environmentMoves);
    EnvironmentCommit commitEnvironment(Workspace& workspace, EnvironmentSheetEdit& edit, bool keepMine);
    void keepSheetDraftAside(SheetDraft draft);
    std::vector<KeptEditStore::Record> sheetDraftRecords(const Workspace& workspace, bool withOpenDrafts) const;
    void restoreSheetDrafts(const Workspace& workspace, const std::vector<KeptEditStore::Record>& records);
    // Asks about the first draft kept aside; true when it did.
    bool askAboutKeptSheetDraft();
    std::optional<SheetDraft> takeKeptSheetDraft(const UUID& id);
    void keepMySheetDraft(const UUID& id);
    void keepFilesSheetDraft(const UUID& id);
    std::map<UUID, SheetDraft> sheetDrafts_;
    std::vector<SheetDraft> keptSheetDrafts_;
    std::set<UUID> sheetFilesFollowed_;
    // An environment sheet's own save runs; its file may move under a new name meanwhile.
    bool savingSheetDraft_ = false;
    // Set once quitting has kept everything aside: a sheet going away then asks nothing.
    bool quitting_ = false;

    std::unique_ptr<FolderWatcher> watcher_;
    std::map<UUID, Timers::Handle> checkTimers_;
    std::set<UUID> checking_;
    std::set<UUID> checkAgain_;
    std::vector<KeptEdit> keptEdits_;
    // Workspaces with an edit kept aside whose file's version is not read in yet.
    std::set<UUID> owedReads_;
    // The kept edit the alert shown asks about, with that alert's id.
    std::optional<std::pair<UUID, UUID>> askedKeptEdit_;
    // Key → the names a save after a pause stored for it, each with the value the keyring held
    // before (none: nothing), until the edit is committed or given up.
    std::map<std::string, std::map<std::string, std::optional<std::string>>> heldSecrets_;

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
    bool reopened_ = false;
    bool historyLoaded_ = false;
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
    // The response size limit in bytes, read by the client when a send starts.
    std::shared_ptr<std::atomic<std::size_t>> responseLimit_ = std::make_shared<std::atomic<std::size_t>>(0);
    // The tokens of a send under way. `cancel` stops it; a stream stopped that way still runs
    // its after-response scripts, and `abandonScripts` gives up waiting for them.
    struct RunningSend {
        CancelToken cancel;
        CancelToken abandonScripts;
        // Stops the send and any wait for its scripts: nothing of it is waited for any more.
        void abandon() const
        {
            cancel.cancel();
            abandonScripts.cancel();
        }
    };
    std::map<std::string, RunningSend> sendCancels_;
    int focusURL_ = 0;
    RequestTab requestTab_ = RequestTab::params;
    ResponseTab responseTab_ = ResponseTab::body;

    // Keyed by requestKey(): workspace id, "|", request id.
    std::map<std::string, std::unique_ptr<RunState>> runs_;
    std::map<std::string, std::unique_ptr<SocketSession>> sockets_;
    std::map<std::string, Timers::Handle> saves_;
    std::map<std::string, APIRequest> baselines_;
    std::set<std::string> uncommitted_;

    // Imports and the sample collection
    void importEnvironment(ImportRead read, const std::string& fileName);
    int importsReading_ = 0;
    std::filesystem::path documentsFolder_;

    // WebSocket and MCP sessions
    void preparedWebSocket(const std::string& key, const UUID& workspaceID, const APIRequest& sent,
        std::optional<RequestRunner::Prepared> prepared, bool allowInsecure, const std::vector<std::string>& secrets);
    // Blocking work off the main thread: sends, tool-sheet builds, the sessions' reads, client
    // calls and closing servers. Emptied when the model goes away, after the sends are cancelled
    // and the sessions closed.
    std::unique_ptr<Workers> workers_ = std::make_unique<Workers>();
    // Brings the workers' results back to this object while it exists.
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>(this);
    // Fired when the model goes away: a WebSocket request still preparing gives up.
    CancelToken sessionsClosing_;
    std::optional<PendingLaunch> pendingLaunch_;
    std::map<std::string, std::unique_ptr<MCPSession>> mcpSessions_;

    // Sending
    enum class ToolSheet { burst, paginate };
    void openToolSheet(ToolSheet tool);
    // Runs `work` on a worker thread; the action it returns runs here on the main thread,
    // unless the model went away meanwhile.
    void startWorker(std::function<std::function<void()>()> work);
    RateLimitBook rateLimits_;
    // Builds for the tool sheets that are under way, cancelled when the model goes away.
    std::map<std::uint64_t, CancelToken> prepareCancels_;
    // Certificate imports whose row is not added yet, by the certificate's id: what is left of
    // them when the model goes away is taken out of the keyring.
    std::map<UUID, CancelToken> certificateImports_;
    std::uint64_t nextPrepare_ = 0;

    // Conversion and copies
    // The files outside their collection folders that the user chose for sending.
    PickedFiles pickedFiles_;
    // The edits kept aside while the app is closed.
    KeptEditStore keptEditStore_;
    void rememberPickedFile(const Workspace& workspace, const std::string& path);
    // The open workspace itself, so that it outlives a modal panel that lets others close it.
    std::shared_ptr<Workspace> sharedWorkspace(const Workspace& workspace) const;
    void copyRequest(const APIRequest& request, std::optional<SnippetLanguage> language, Workspace& workspace);
    // The "Convert…" button of the alerts that refuse a change to a read-only collection.
    AppAlert::Action convertAction(const Workspace& workspace);
};

}  // namespace vellumbry::app
