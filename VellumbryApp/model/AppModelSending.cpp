/*
 * Carries a request from the Send command to its recorded result. send first clears whatever could
 * stop it (unknown settings, untrusted scripts, outside files), then copies all the run needs into
 * a RunInput and hands it to a worker. Live events and the final outcome return separately and are
 * matched to their RunState by token, so a request that moved meanwhile still gets its result. A
 * question about scripts parks the send in pendingScripts_, and confirmPendingScripts starts it
 * again with the answer.
 */
#include "AppModel.h"

#include "building/RequestBuilder.h"
#include "tools/WebURL.h"

#include <QMetaObject>

#include <algorithm>

namespace vellumbry::app {

// Gives a reason while the root file has a problem and its settings were not read. If they were
// read before it broke, sending goes on with those.
std::optional<std::string> AppModel::unknownSettings(const Workspace& workspace)
{
    // Opened while its root file did not read: what every request takes from it was never read.
    if (!workspace.rootProblem() || workspace.settingsRead())
        return std::nullopt;
    return "The collection\u2019s opencollection.yml doesn\u2019t read (" + *workspace.rootProblem()
        + "), so the headers, auth and variables it gives every request are unknown. Mend the file; Vellumbry "
          "reads the folder again as soon as it changes.";
}

bool AppModel::refusesToSend(const APIRequest& request, Workspace& workspace)
{
    if (saysEnvironmentGone(workspace))
        return true;
    const std::optional<std::string> unknown = unknownSettings(workspace);
    if (!unknown)
        return false;
    raise("Couldn\u2019t send \u201C" + request.name + "\u201D", *unknown);
    return true;
}

// An empty runScripts means nobody has answered yet, so the question about scripts may come up. A
// value is the answer for this one send and skips that question.
void AppModel::send(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts)
{
    const APIRequest* found = workspace.collection().request(requestID);
    if (!found || refusesToSend(*found, workspace))
        return;
    if (asksAboutScripts(*found, workspace, runScripts))
        return;
    // Kept while the question is open, so that the check below never reads a closed workspace.
    const std::shared_ptr<Workspace> held = sharedWorkspace(workspace);
    if (!agreesToOutsideFiles(*found, workspace) || !this->workspace(workspace.id()))
        return;
    // Looked up again because the collection may have been replaced while a question was open,
    // which would leave the earlier pointer dangling.
    found = workspace.collection().request(requestID);
    if (!found)
        return;
    const std::string key = requestKey(workspace, requestID);
    RunState& state = runState(requestID, workspace);
    // A send of this request still under way stops; its late events and outcome no longer
    // match the token and are dropped.
    if (const auto running = sendCancels_.find(key); running != sendCancels_.end())
        running->second.abandon();
    // The task keeps its own copy of the request, so the history records what was sent even if the
    // user edits it during the run. begin() supplies the token that later ties the outcome to this
    // run.
    SendTask task { key, workspace.id(), state.begin(), *found, {}, {} };
    RunInput input = makeRunInput(*found, workspace, runScripts);
    // The environment as it was before the scripts ran; applyScriptValues compares the outcome
    // with it.
    task.environment = Values(input.context.environment.begin(), input.context.environment.end());
    task.storedSecrets = input.context.keyringValues();
    task.storedNames = Values(input.context.secrets.begin(), input.context.secrets.end());
    // Assigned after the keyring values, so where both have a name, the environment's secret wins.
    for (const auto& [name, value] : input.context.environmentSecrets)
        task.storedNames[name] = value;
    // The map and the worker hold copies of one handle: cancelSelected cancels through the map,
    // and the runner sees it through its own copy.
    const RunningSend running;
    sendCancels_[key] = running;
    // The QPointer turns null if the RunState is destroyed during the run, so a late live event
    // finds nothing instead of a dangling pointer.
    startWorker([this, runner = runner_, input = std::move(input), running, task = std::move(task),
                    live = QPointer<RunState>(&state)]() mutable -> std::function<void()> {
        RunOutcome outcome = runner->run(
            input, [this, live, token = task.token](const SSEEvent& event) { deliverLiveEvent(event, live, token); },
            running.cancel, running.abandonScripts);
        // The run state is left alone here; changing it is the job of the returned function, which
        // owns the outcome and the task.
        return [this, outcome = std::move(outcome), task = std::move(task)]() mutable {
            applyOutcome(std::move(outcome), task);
        };
    });
}

// True means the caller must stop, because the send now waits in pendingScripts_. An answer in
// runScripts, trust given earlier, or a request without scripts lets it go on.
bool AppModel::asksAboutScripts(const APIRequest& request, Workspace& workspace, std::optional<bool> runScripts)
{
    if (runScripts || trustsScripts(workspace.secretID()) || !RequestRunner::hasScripts(request, workspace.collection()))
        return false;
    // The request is kept by id and looked up again on confirmation, since it may change or vanish
    // while the question is open. The workspace is held so that it outlives a close.
    pendingScripts_ = PendingScripts { sharedWorkspace(workspace), request.id };
    emit pendingScriptsChanged();
    return true;
}

bool AppModel::agreesToOutsideFiles(const APIRequest& request, const Workspace& workspace)
{
    SendContext context;
    context.root = workspace.root();
    context.pickedFiles = pickedFiles_.files(workspace.secretID());
    // Copied: while a question is up the folder may change, and the collection with the request
    // in it be replaced. The caller holds the workspace.
    const std::string name = request.name;
    const std::vector<std::string> unchosen
        = RequestBuilder::unchosenFiles(DraftRequest(request, workspace.collection()), context);
    for (const std::string& path : unchosen) {
        // Cancel is the default: Return sends nothing.
        const auto answer = platform_.dialogs->ask("Send \u201C" + path + "\u201D with \u201C" + name + "\u201D?",
            "The file is outside the collection folder, and its path came with the request rather than from a file "
            "you chose. Vellumbry remembers your answer for this collection.",
            { "Send File", "Cancel" }, 1);
        // Anything but the first button is a refusal and ends the send. Files agreed to earlier in
        // this loop stay remembered, so the next attempt does not ask about them again.
        if (answer != std::size_t { 0 })
            return false;
        rememberPickedFile(workspace, path);
    }
    return true;
}

// Copies the request, the collection and all values into the input, so the worker does not read a
// workspace that may change or close during the run.
RunInput AppModel::makeRunInput(const APIRequest& request, const Workspace& workspace, std::optional<bool> runScripts)
{
    library_.reopenFiles(request);
    RunInput input;
    input.request = request;
    input.collection = workspace.collection();
    const auto [environment, name] = resolvedEnvironment(workspace);
    input.context.environment = SendContext::Values(environment.begin(), environment.end());
    input.context.environmentName = name;
    // A secret name without a value in the resolved environment is left out rather than added as
    // empty text.
    for (const std::string& secretName : environmentSecretNames(workspace)) {
        if (const auto value = environment.find(secretName); value != environment.end())
            input.context.environmentSecrets[secretName] = value->second;
    }
    input.context.runtime = SendContext::Values(workspace.runtime().begin(), workspace.runtime().end());
    const Values secrets = storedValues(workspace.secretID());
    input.context.secrets = SendContext::Values(secrets.begin(), secrets.end());
    input.context.root = workspace.root();
    input.context.pickedFiles = pickedFiles_.files(workspace.secretID());
    input.context.defaultTimeout = prefs_->timeout();
    // For send and connectWebSocket, no answer at this point means that the scripts are trusted or
    // there are none, so they may run.
    input.scriptsEnabled = runScripts.value_or(true);
    return input;
}

void AppModel::confirmPendingScripts(bool run)
{
    if (!pendingScripts_)
        return;
    // Cleared before the signal, so listeners find no question open and a second confirmation does
    // nothing.
    const PendingScripts pending = *std::exchange(pendingScripts_, std::nullopt);
    emit pendingScriptsChanged();
    // Only a yes is remembered. A no sends this once without scripts, and the next send asks
    // again.
    if (run)
        trustScripts(pending.workspace->secretID());
    // The held pointer keeps the workspace alive but not open: it may have been closed, or the
    // request deleted, since the question came up.
    if (!workspace(pending.workspace->id()) || !pending.workspace->collection().request(pending.requestID))
        return;
    if (pending.workspace->collection().request(pending.requestID)->kind == RequestKind::websocket)
        connectWebSocket(pending.requestID, *pending.workspace, run);
    else
        send(pending.requestID, *pending.workspace, run);
}

void AppModel::cancelPendingScripts()
{
    if (!pendingScripts_)
        return;
    pendingScripts_.reset();
    emit pendingScriptsChanged();
}

// Called from the worker during a run. The queued call moves the event to the thread this model
// lives on, and the state is looked at only there.
void AppModel::deliverLiveEvent(SSEEvent event, QPointer<RunState> state, const UUID& token)
{
    QMetaObject::invokeMethod(
        this,
        [state, token, event = std::move(event)]() mutable {
            if (state)
                state->appendEvent(token, std::move(event));
        },
        Qt::QueuedConnection);
}

// Three endings are possible: the run state still carries the token and takes the outcome; a newer
// send owns the state and the outcome is dropped; or the request is gone and the outcome goes to
// the history.
void AppModel::applyOutcome(RunOutcome outcome, const SendTask& task)
{
    Workspace* target = workspace(task.workspace);
    if (!target)
        return;
    // By its token: the request may have moved to another file while it was sent.
    const auto found = std::find_if(
        runs_.begin(), runs_.end(), [&](const auto& entry) { return entry.second->token == task.token; });
    if (found == runs_.end()) {
        // A newer send of the request took its state over; else the request went away.
        if (!runs_.contains(task.key))
            applyOutcomeWithoutRequest(std::move(outcome), task, *target);
        return;
    }
    // The key under which the state is found now, which differs from task.key if the request moved
    // during the send.
    const std::string key = found->first;
    RunState& state = *found->second;
    const auto cancel = sendCancels_.find(key);
    // Read before the erase below, which removes the flag with its entry.
    const bool cancelled = cancel != sendCancels_.end() && cancel->second.cancel.isCancelled();
    sendCancels_.erase(key);
    state.running = false;
    // Stopped before anything reached the screen: no trace, not even in the history.
    if (outcome.cancelled && !outcome.scriptStillRunning && !state.response && state.liveEvents.empty()) {
        state.error.reset();
        emit state.changed();
        emit state.finished(true);
        return;
    }
    // From here on outcome.response is moved from, which is why recordFinishedSend gets the
    // response from the state as a separate argument.
    state.response = std::move(outcome.response);
    // A stream comes back as what arrived until it was stopped.
    state.stopped = cancelled && state.response && state.response->isEventStream();
    state.error = outcome.error;
    state.localNetworkBlocked = outcome.localNetworkBlocked;
    state.unreadableFile = outcome.unreadableFile;
    state.tests = std::move(outcome.tests);
    state.logs = std::move(outcome.logs);
    state.scriptErrors = std::move(outcome.scriptErrors);
    // prepared is empty when the request could not be built; there is then no sent URL and no list
    // of unresolved names.
    state.unresolved = outcome.prepared ? outcome.prepared->unresolved : std::vector<std::string> {};
    state.skippedScripts = outcome.skippedScripts;
    state.sentURL = outcome.prepared ? std::optional(outcome.prepared->url) : std::nullopt;
    emit state.changed();
    emit state.finished(false);
    recordFinishedSend(outcome, state.response, task, *target);
}

void AppModel::recordFinishedSend(const RunOutcome& outcome, const std::optional<HTTPResponse>& response,
    const SendTask& task, Workspace& workspace)
{
    if (response) {
        std::string host = response->url ? WebURL::host(*response->url) : std::string();
        // The response's own URL comes first, and the prepared one stands in when that gives no
        // host.
        if (host.empty() && outcome.prepared)
            host = WebURL::host(outcome.prepared->url);
        recordRateLimit(*response, host);
    }
    applyScriptValues(outcome, workspace, task.environment);
    // A server may echo a credential in the form it was sent (Basic auth as Base64, say).
    std::vector<std::string> secrets = task.storedSecrets;
    if (outcome.prepared) {
        for (std::string& credential : outcome.prepared->sentCredentials())
            secrets.push_back(std::move(credential));
    }
    // Without a prepared request, the history gets the URL as written in the request. The secrets
    // and stored names go along so that it can recognise them.
    recordHistory(workspace, task.request, outcome.prepared ? outcome.prepared->url : task.request.url, response,
        outcome.error, secrets, task.storedNames);
}

// No run state is left to show the result, so the history is the one place for it. A send
// cancelled without a response leaves no trace, as in applyOutcome.
void AppModel::applyOutcomeWithoutRequest(RunOutcome outcome, const SendTask& task, Workspace& workspace)
{
    sendCancels_.erase(task.key);
    if (outcome.cancelled && !outcome.scriptStillRunning && !outcome.response)
        return;
    recordFinishedSend(outcome, outcome.response, task, workspace);
    if (!history_.entries.empty())
        setHistorySelection(history_.entries.front().id);
    showNotice("\u201C" + task.request.name
        + "\u201D went away while it was sent. Its response is in the history (Ctrl+2).");
}

void AppModel::applyScriptValues(const RunOutcome& outcome, Workspace& workspace, const Values& sent)
{
    // Runtime variables are replaced as a whole, even when no environment is chosen.
    workspace.setRuntime(Values(outcome.runtime.begin(), outcome.runtime.end()));
    const auto& environments = workspace.collection().environments;
    const auto chosen = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == workspace.environmentID(); });
    if (chosen == environments.end())
        return;
    auto session = workspace.sessionEnvironment();
    Values& overrides = session[chosen->id];
    // Stores only what differs from the values sent. With a=1 and b=2 sent, and a=1, b=3 and c=4
    // in the outcome, b and c become overrides while a is left alone. Comparing with the sent
    // values also keeps an edit made during the run, unless a script changed the same name.
    for (const auto& [name, value] : outcome.environment) {
        const auto before = sent.find(name);
        if (before == sent.end() || before->second != value)
            overrides[name] = value;
    }
    // Values cannot mark a removal, so a name missing from the outcome is overridden with empty
    // text.
    for (const auto& [name, value] : sent) {
        if (!outcome.environment.contains(name))
            overrides[name] = std::string();
    }
    workspace.setSessionEnvironment(std::move(session));
}

}  // namespace vellumbry::app
