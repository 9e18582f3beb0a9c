/*
 * Decides what Send and Cancel do for the selected request by its kind, and opens the WebSocket
 * and MCP sessions behind them. Sessions live in maps under the same request key as saves and
 * sends, so a later result can find its session or notice that it is gone. A WebSocket request is
 * prepared on a worker and connected in preparedWebSocket. An MCP connection is resolved at once,
 * but one that starts a local program waits in pendingLaunch_ until the user confirms it.
 */
#include "AppModel.h"
#include "NoticeNames.h"

#include "building/Interpolator.h"
#include "building/RequestBuilder.h"
#include "mcp/MCPForm.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

    // The environment rows whose values the launch confirmation masks: a secret-looking name, or
    // a value that is one lone reference (a variable's or a stored secret's).
    std::vector<std::string> launchSecretNames(const MCPSettings& settings)
    {
        std::vector<std::string> names;
        for (const KeyValue& row : settings.env) {
            if (SecretScrubber::looksSecret(row.name) || Interpolator::isSoleReference(row.value))
                names.push_back(row.name);
        }
        return names;
    }

    // For host and port the text reads: No value for {{host}}, {{port}}.
    std::string unresolvedNote(const std::vector<std::string>& names)
    {
        std::string text = "No value for ";
        for (std::size_t index = 0; index < names.size(); ++index)
            text += (index ? ", {{" : "{{") + names[index] + "}}";
        return text + ".";
    }

}  // namespace

// The checks go from the view on screen to the selection. A selection whose workspace has closed,
// or that is no folder, falls through to the general advice at the end.
std::string AppModel::nothingToSendNotice() const
{
    if (sidebarMode_ == SidebarMode::history) {
        const auto& entries = history_.entries;
        const bool entryShown = historySelection_ && std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.id == *historySelection_;
        });
        if (entryShown)
            return "Nothing to send: this is a past send. Open Request brings it back to send it again.";
        return "Nothing to send: the history shows no request. Choose one in Collections (Ctrl+1).";
    }
    if (workspaces_.empty())
        return "Nothing to send yet: open a collection and choose one of its requests.";
    if (selection_) {
        if (const Workspace* selected = workspace(selection_->workspace)) {
            const auto folderID = selection_->folderID();
            if (const APIFolder* folder = folderID ? selected->collection().folder(*folderID) : nullptr)
                return "Nothing to send: " + quotedNoticeName(folder->name)
                    + " is a folder. Choose one of its requests in the sidebar.";
        }
    }
    return "Nothing to send: choose a request in the sidebar.";
}

// Creates the session on first use, so even asking for its status adds an entry; hasMCPSession
// looks without creating one. The map holds pointers, so a returned reference stays valid while
// other sessions are added.
MCPSession& AppModel::mcpSession(const std::string& requestID, const Workspace& workspace)
{
    auto& slot = mcpSessions_[requestKey(workspace, requestID)];
    if (!slot)
        slot = std::make_unique<MCPSession>(workers_.get());
    return *slot;
}

bool AppModel::hasMCPSession(const std::string& requestID, const Workspace& workspace) const
{
    return mcpSessions_.contains(requestKey(workspace, requestID));
}

void AppModel::sendSelected()
{
    const auto selected = selectedRequest();
    // The history shows past sends: the request chosen in the collections is not on screen.
    if (!selected || sidebarMode_ == SidebarMode::history) {
        showNotice(nothingToSendNotice());
        return;
    }
    auto& [workspace, request] = *selected;
    switch (request.kind) {
    // Send works as a switch here: it closes an open or connecting socket and connects any other.
    case RequestKind::websocket: {
        SocketSession& session = socketSession(request.id, *workspace);
        if (session.status() == SocketSession::Status::open || session.status() == SocketSession::Status::connecting)
            session.close();
        else
            connectWebSocket(request.id, *workspace);
        return;
    }
    case RequestKind::mcp: {
        const MCPSession::Status status = mcpSession(request.id, *workspace).status();
        // Connected with a tool chosen, Send calls the tool; not connected, it connects. While
        // connecting, or connected with no tool chosen, it does nothing, so a second press starts
        // no second connection.
        if (status == MCPSession::Status::connected && !request.mcp.tool.empty())
            callTool(request.id, *workspace);
        else if (status != MCPSession::Status::connected && status != MCPSession::Status::connecting)
            connectMCP(request.id, *workspace);
        return;
    }
    case RequestKind::http:
    case RequestKind::graphql:
        send(request.id, *workspace);
        return;
    }
}

// Sessions and sends are looked up with find, so cancelling a request that was never started
// creates nothing.
void AppModel::cancelSelected()
{
    const auto selected = selectedRequest();
    if (!selected)
        return;
    auto& [workspace, request] = *selected;
    const std::string key = requestKey(*workspace, request.id);
    switch (request.kind) {
    case RequestKind::mcp:
        if (const auto session = mcpSessions_.find(key); session != mcpSessions_.end())
            session->second->cancel();
        return;
    case RequestKind::websocket:
        if (const auto session = sockets_.find(key); session != sockets_.end())
            session->second->close();
        return;
    case RequestKind::http:
    case RequestKind::graphql:
        if (const auto running = sendCancels_.find(key); running != sendCancels_.end()) {
            // The first Cancel stops the send. A stopped stream's after-response scripts still
            // run on what arrived; the next Cancel gives up waiting for them.
            if (running->second.cancel.isCancelled())
                running->second.abandonScripts.cancel();
            else
                running->second.cancel.cancel();
        }
        return;
    }
}

void AppModel::connectWebSocket(const std::string& requestID, Workspace& workspace, std::optional<bool> runScripts)
{
    const APIRequest* found = workspace.collection().request(requestID);
    if (!found || refusesToSend(*found, workspace))
        return;
    if (asksAboutScripts(*found, workspace, runScripts))
        return;
    const RunInput input = makeRunInput(*found, workspace, runScripts);
    // Called for its effect: preparedWebSocket drops the result when no session exists under the
    // key, so there must be one before the worker starts.
    socketSession(requestID, workspace);
    const bool allowInsecure = prefs_->allowInsecure();
    // Preparing may run scripts, so it happens on a worker. The worker gets copies and the key
    // instead of references, since the request or its workspace may go away before the result is
    // posted back.
    workers_->start([this, mailbox = mailbox_, runner = runner_, input, cancel = sessionsClosing_,
                        key = requestKey(workspace, requestID), workspaceID = workspace.id(), sent = *found,
                        allowInsecure, secrets = input.context.keyringValues()] {
        std::optional<RequestRunner::Prepared> prepared = RequestRunner::prepare(input, cancel, runner->engines(), runner->threads());
        mailbox->post([this, key, workspaceID, sent, prepared = std::move(prepared), allowInsecure, secrets]() mutable {
            preparedWebSocket(key, workspaceID, sent, std::move(prepared), allowInsecure, secrets);
        });
    });
}

// Runs from the mailbox once the worker is done, and looks everything up anew by id and key.
void AppModel::preparedWebSocket(const std::string& key, const UUID& workspaceID, const APIRequest& sent,
    std::optional<RequestRunner::Prepared> prepared, bool allowInsecure, const std::vector<std::string>& secrets)
{
    Workspace* target = workspace(workspaceID);
    const auto session = sockets_.find(key);
    // The script thread was abandoned, or the request or its collection went away meanwhile.
    if (!prepared || !target || session == sockets_.end())
        return;
    const RunOutcome& outcome = prepared->first;
    // The run ended without a request to send, so the session shows the reason, or a general one
    // if none was given.
    if (!outcome.prepared) {
        session->second->setError(outcome.error.value_or("Couldn\u2019t build the request."));
        return;
    }
    session->second->connect(*outcome.prepared, allowInsecure, certificates_->provider());
    // Recorded as soon as the connection is started, so the entry has neither a response nor an
    // error.
    recordHistory(*target, sent, outcome.prepared->url, std::nullopt, std::nullopt, secrets);
}

void AppModel::connectMCP(const std::string& requestID, Workspace& workspace)
{
    const APIRequest* found = workspace.collection().request(requestID);
    if (!found || refusesToSend(*found, workspace))
        return;
    const APIRequest request = *found;
    MCPSession& session = mcpSession(requestID, workspace);
    // Just the context is used, so the false matters little here: MCP requests run no scripts and
    // the user is not asked about them.
    const SendContext context = makeRunInput(request, workspace, false).context;
    MCPConnection connection;
    // A connection that cannot be resolved is shown as a failure in the session itself, not as an
    // alert.
    try {
        connection = MCPConnection::resolve(request, workspace.collection(), context);
    } catch (const std::exception& error) {
        session.fail(error.what());
        return;
    }
    // Variables without a value are noted in the log but do not stop the connection.
    if (!connection.unresolved.empty())
        session.appendLog(MCPLogEntry(MCPLogEntry::Direction::note, unresolvedNote(connection.unresolved), "variables"));
    // Built from the same context as the connection, so the log masks the values this connection
    // was resolved with.
    MCPLogMasking masking = MCPLogMasking::forContext(context, environmentSecretNames(workspace));
    // Over stdio the server is a program started on this computer, so nothing runs before the user
    // agrees. The resolved connection is stored, so what is confirmed is what gets launched, even
    // if the request is edited meanwhile.
    if (connection.transport == MCPTransport::stdio) {
        pendingLaunch_ = PendingLaunch { sharedWorkspace(workspace), requestID, std::move(connection),
            launchSecretNames(request.mcp), std::move(masking) };
        emit pendingLaunchChanged();
        return;
    }
    session.connect(std::move(connection), runner_->client(), std::move(masking));
}

void AppModel::confirmPendingLaunch()
{
    if (!pendingLaunch_)
        return;
    // Taken out before the signal, so a second confirmation finds nothing and cannot launch the
    // program twice.
    PendingLaunch launch = *std::exchange(pendingLaunch_, std::nullopt);
    emit pendingLaunchChanged();
    // The pending launch keeps the workspace alive, but it may have been closed while the question
    // was open.
    if (!workspace(launch.workspace->id()))
        return;
    mcpSession(launch.requestID, *launch.workspace)
        .connect(std::move(launch.connection), runner_->client(), std::move(launch.masking));
}

void AppModel::cancelPendingLaunch()
{
    if (!pendingLaunch_)
        return;
    pendingLaunch_.reset();
    emit pendingLaunchChanged();
}

// Expects a connected session and a chosen tool, which sendSelected checks first.
void AppModel::callTool(const std::string& requestID, Workspace& workspace)
{
    const APIRequest* found = workspace.collection().request(requestID);
    if (!found || refusesToSend(*found, workspace))
        return;
    const APIRequest request = *found;
    MCPSession& session = mcpSession(requestID, workspace);
    const SendContext context = makeRunInput(request, workspace, false).context;
    Tree arguments;
    try {
        const Interpolator scope(
            VariableScope { RequestBuilder::variableLayers(request, workspace.collection(), context) }, context.dynamic);
        // Variables are filled in before the text is parsed, so one can stand for a bare number:
        // with count set to 3, {"n": {{count}}} becomes {"n": 3}, which is valid JSON.
        const std::string text = scope.resolve(request.mcp.arguments);
        try {
            // Caught apart from the outer handler, so the user can tell malformed JSON from a
            // variable that could not be filled in.
            arguments = MCPForm::parseArguments(text);
        } catch (const ParseError& error) {
            session.setError("The arguments aren\u2019t valid JSON: " + std::string(error.what()));
            return;
        }
    } catch (const std::exception& error) {
        // Arguments that would grow past what a request may hold.
        session.setError(error.what());
        return;
    }
    session.run(request.mcp.tool, MCPSession::callToolOperation(request.mcp.tool, std::move(arguments)));
}

}  // namespace vellumbry::app
