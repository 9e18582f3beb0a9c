/*
 * Takes a request from the send command to its recorded result. send() either parks the request
 * until the script question is answered, or copies all the run needs and starts a thread, which
 * posts the outcome back to the main thread. There applyOutcome() updates the run state, the
 * values scripts changed and the history. A request's key finds its run state and cancel token,
 * while the run's own token tells a current outcome from a superseded one.
 */
#include "AppModel.h"

#include <QMetaObject>

namespace vellumbry::app {

void AppModel::send(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts)
{
    const APIRequest* found = workspace.collection().request(requestID);
    if (!found)
        return;
    // Any answer skips the question, "no" included, so the call from confirmPendingScripts()
    // cannot ask again.
    if (!runScripts && !trustsScripts(workspace.secretID()) && RequestRunner::hasScripts(*found, workspace.collection())) {
        for (const auto& open : workspaces_) {
            if (open->id() == workspace.id())
                pendingScripts_ = PendingScripts { open, requestID };
        }
        emit pendingScriptsChanged();
        return;
    }
    const std::string key = requestKey(workspace, requestID);
    RunState& state = runState(requestID, workspace);
    // A request has one current send: starting another cancels the one before. Its thread still
    // posts an outcome, which applyOutcome() drops by its token.
    if (const auto running = sendCancels_.find(key); running != sendCancels_.end())
        running->second.cancel();
    const UUID token = state.begin();
    RunInput input = makeRunInput(*found, workspace, runScripts);
    // Kept as it was before the run, so that applyOutcome() can tell which values scripts changed.
    const Values environmentSent(input.context.environment.begin(), input.context.environment.end());
    const CancelToken cancel;
    sendCancels_[key] = cancel;
    // The thread works on copies, since the request can be edited or its workspace closed
    // meanwhile. The workspace travels as an id and is looked up again on arrival.
    sendThreads_.emplace_back([this, runner = runner_, input = std::move(input), cancel, key, token,
                                  workspaceID = workspace.id(), sent = *found, environmentSent] {
        RunOutcome outcome = runner->run(input, {}, cancel);
        // Queued to the model's thread, because the model's state is not locked.
        QMetaObject::invokeMethod(
            this,
            [this, key, workspaceID, token, outcome = std::move(outcome), sent, environmentSent]() mutable {
                applyOutcome(key, workspaceID, token, std::move(outcome), sent, environmentSent);
            },
            Qt::QueuedConnection);
    });
}

RunInput AppModel::makeRunInput(const APIRequest& request, const Workspace& workspace, std::optional<bool> runScripts)
{
    library_.reopenFiles(request);
    RunInput input;
    input.request = request;
    input.collection = workspace.collection();
    const auto [environment, name] = resolvedEnvironment(workspace);
    input.context.environment = SendContext::Values(environment.begin(), environment.end());
    input.context.environmentName = name;
    input.context.runtime = SendContext::Values(workspace.runtime().begin(), workspace.runtime().end());
    const Values secrets = storedValues(workspace.secretID());
    input.context.secrets = SendContext::Values(secrets.begin(), secrets.end());
    input.context.root = workspace.root();
    input.context.defaultTimeout = prefs_->timeout();
    // From send(), an absent answer means the collection is trusted or has no scripts to run for
    // this request.
    input.scriptsEnabled = runScripts.value_or(true);
    return input;
}

void AppModel::confirmPendingScripts(bool run)
{
    if (!pendingScripts_)
        return;
    // Cleared before the signal, so listeners already see no question pending. The local copy
    // shares ownership of the workspace and keeps it alive for the rest of the call.
    const PendingScripts pending = *std::exchange(pendingScripts_, std::nullopt);
    emit pendingScriptsChanged();
    if (run)
        trustScripts(pending.workspace->secretID());
    // The collection may have been closed, or the request deleted, while the question was open. A
    // "yes" has been remembered as trust even then.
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

void AppModel::applyOutcome(const std::string& key, const UUID& workspaceID, const UUID& token, RunOutcome outcome,
    const APIRequest& sent, const Values& environmentSent)
{
    Workspace* target = workspace(workspaceID);
    const auto found = runs_.find(key);
    // This has to precede the erase below: a superseded outcome would otherwise remove the cancel
    // token of the newer send under the same key.
    if (!target || found == runs_.end() || found->second->token != token)
        return;
    RunState& state = *found->second;
    sendCancels_.erase(key);
    state.running = false;
    // A cancelled run with nothing to show ends here, without a history entry. One that has a
    // response or live events in its state, or a script still running, is applied like any other.
    if (outcome.cancelled && !outcome.scriptStillRunning && !state.response && state.liveEvents.empty()) {
        state.error.reset();
        emit state.changed();
        return;
    }
    state.response = outcome.response;
    state.error = outcome.error;
    state.tests = outcome.tests;
    state.logs = outcome.logs;
    state.scriptErrors = outcome.scriptErrors;
    state.unresolved = outcome.prepared ? outcome.prepared->unresolved : std::vector<std::string> {};
    state.skippedScripts = outcome.skippedScripts;
    state.sentURL = outcome.prepared ? std::optional(outcome.prepared->url) : std::nullopt;
    state.localNetworkBlocked = outcome.localNetworkBlocked;
    state.unreadableFile = outcome.unreadableFile;
    emit state.changed();

    // Values scripts changed stay in memory only: over the chosen environment, and as runtime.
    if (const auto& chosen = target->environmentID()) {
        auto session = target->sessionEnvironment();
        // Only differences are stored. If {host: a, user: x} was sent and {host: a, user: y} came
        // back, just `user` is laid over the environment, and `host` keeps following its stored
        // value.
        for (const auto& [name, value] : outcome.environment) {
            const auto before = environmentSent.find(name);
            if (before == environmentSent.end() || before->second != value)
                session[*chosen][name] = value;
        }
        target->setSessionEnvironment(std::move(session));
    }
    // Replaced as a whole, unlike the environment values above, which are merged name by name.
    target->setRuntime(Values(outcome.runtime.begin(), outcome.runtime.end()));

    std::vector<std::string> storedSecrets;
    for (const auto& [name, value] : storedValues(target->secretID()))
        storedSecrets.push_back(value);
    // A run that ended before its request was prepared has no final URL, so the entry takes the
    // one written in the request.
    recordHistory(*target, sent, outcome.prepared ? outcome.prepared->url : sent.url, outcome.response, outcome.error,
        storedSecrets);
}

}  // namespace vellumbry::app
