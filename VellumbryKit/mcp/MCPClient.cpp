/*
 * Connects to an MCP server, settles the protocol revision with it, and then turns each call into
 * a JSON-RPC request over the chosen channel. Connecting starts the channel first and negotiates
 * second; the outcome is either a discovered server, whose requests each carry the revision, or
 * one greeted with the older initialize handshake. The agreed revision lives in server_, and the
 * later calls read it from there, so they throw until negotiation has stored it. lock_ guards
 * server_, the id counter, the tool schemas and the disconnected flag, and is released before
 * anything is sent or closed.
 */
#include "mcp/MCPClient.h"

#include "mcp/MCPError.h"
#include "mcp/MCPHTTPChannel.h"
#include "mcp/MCPHeaders.h"
#include "mcp/MCPProtocol.h"
#include "mcp/MCPSSEChannel.h"
#include "mcp/MCPStdioChannel.h"
#include "mcp/MCPTransportError.h"
#include "transport/URLError.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vellumbry {

namespace {

// The revision the handshake-era fallback and the HTTP+SSE transport speak.
constexpr std::string_view fallbackRevision = "2025-11-25";
// A server that keeps answering "unsupported revision" while naming the one just asked in
// would restart the negotiation without end; one retry is enough.
constexpr int negotiationRetries = 1;
// Bounds how many pages one listing asks for, so a server that hands out a fresh cursor each time
// cannot keep it going without end.
constexpr int pageLimit = 50;

// Compares as plain text, which orders dates written year-month-day correctly: "2025-11-25" sorts
// before "2026-07-28". Text that is not a date is compared the same way, so one starting with a
// letter sorts after any date.
bool atOrAfterLatest(std::string_view revision)
{
    return revision >= MCPProtocol::latestRevision;
}

// Strips spaces and tabs from both ends, so a revision made up of nothing else counts as not
// configured. Line breaks stay.
std::string trimmedSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> textOf(const Tree* value)
{
    if (!value)
        return std::nullopt;
    return value->scalarText();
}

// Elements without a scalar text are skipped rather than failing the whole list; an absent value
// or one that is not an array gives an empty list.
std::vector<std::string> textsOf(const Tree* array)
{
    std::vector<std::string> texts;
    if (!array || !array->arrayValue())
        return texts;
    for (const auto& element : *array->arrayValue()) {
        if (auto text = element.scalarText())
            texts.push_back(std::move(*text));
    }
    return texts;
}

// The server's order decides, not the newest date: with two known revisions listed, the one named
// first is taken.
std::optional<std::string> firstKnown(const std::vector<std::string>& revisions)
{
    for (const auto& revision : revisions) {
        if (MCPProtocol::isKnown(revision))
            return revision;
    }
    return std::nullopt;
}

// to_chars without a precision writes the shortest text that reads back as the same number, so
// 15.0 becomes "15" and 0.5 stays "0.5". It adds no terminating zero, hence the explicit end.
std::string secondsText(double seconds)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
    return std::string(buffer, end);
}

// What the log says when server/discover failed and the handshake follows: a server that
// answered is handshake-era, one that stayed silent may only be slow, and the note says which.
std::string fallbackNote(const std::exception_ptr& failure, double timeout)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. A transport or URL error
    // that is not a time-out leaves its handler without returning and gets the general note at the
    // end.
    try {
        std::rethrow_exception(failure);
    } catch (const MCPTransportError& error) {
        if (error.kind() == MCPTransportError::Kind::timeout)
            return "server/discover timed out after " + secondsText(timeout)
                + " s, with no answer; trying initialize, the handshake of older revisions.";
    } catch (const URLError& error) {
        if (error.code() == URLError::Code::timedOut)
            return "server/discover timed out, with no answer; trying initialize, the handshake of older revisions.";
    } catch (...) {
    }
    return "No 2026-07-28 answer, so this is a handshake-era server: falling back to initialize.";
}

// An absent member becomes an empty object, so callers can look up keys in the result without a
// null check. A member that is present is returned whatever its kind.
Tree member(const Tree& object, std::string_view key)
{
    const Tree* value = object[key];
    return value ? *value : Tree::object({});
}

}  // namespace

// Opens the transport, then negotiates, and hands out the client only when both have succeeded.
// Missing connection details throw a launch error before any channel is made. The masked log goes
// to the channel and the client alike, so both write through the same masking.
std::unique_ptr<MCPClient> MCPClient::connect(const MCPConnection& connection, HTTPClient& http, MCPLog log,
    double timeout, MCPLogMasking masking, const CancelToken& cancel)
{
    MCPLog masked = std::move(log);
    // An empty log is left unwrapped: a wrapper around it would count as set, pass the log
    // helpers' check and then call an empty function.
    if (!masking.isEmpty() && masked)
        masked = [inner = std::move(masked), masking = std::move(masking)](const MCPLogEntry& entry) {
            inner(masking.masked(entry));
        };

    std::shared_ptr<MCPChannel> channel;
    switch (connection.transport) {
    case MCPTransport::http:
        if (!connection.http)
            throw MCPTransportError::launch("No URL.");
        channel = std::make_shared<MCPHTTPChannel>(http, *connection.http, masked);
        break;
    case MCPTransport::stdio: {
        if (!connection.executable)
            throw MCPTransportError::launch("No program to run.");
        ChildProcess::Launch launch;
        launch.executable = connection.executable->string();
        launch.arguments = connection.arguments;
        launch.environment = connection.environment;
        if (connection.directory)
            launch.directory = connection.directory->string();
        const auto stdio = std::make_shared<MCPStdioChannel>(std::move(launch), masked);
        stdio->start();
        channel = stdio;
        break;
    }
    case MCPTransport::sse: {
        if (!connection.http)
            throw MCPTransportError::launch("No URL.");
        const auto sse = std::make_shared<MCPSSEChannel>(http, *connection.http, masked);
        logNote(masked, "GET " + connection.http->url + " (HTTP+SSE transport)", "connecting");
        // The client does not exist yet, so nothing else would close a stream whose start failed
        // or was cancelled.
        try {
            sse->start(15, cancel);
        } catch (...) {
            sse->close();
            throw;
        }
        channel = sse;
        break;
    }
    }

    auto client = std::make_unique<MCPClient>(channel, connection.transport, masked);
    try {
        client->start(connection.protocolVersion, timeout, cancel);
    } catch (...) {
        // The client's destructor closes the channel as well when this exception unwinds it, so a
        // channel's close has to bear being called twice.
        channel->close();
        throw;
    }
    return client;
}

// Expects a channel that is already started and sends nothing itself. server_ stays empty until
// start() has negotiated.
MCPClient::MCPClient(std::shared_ptr<MCPChannel> channel, MCPTransport transport, MCPLog log)
    : channel_(std::move(channel))
    , transport_(transport)
    , log_(std::move(log))
{
}

// Closes the channel unless disconnect() has been called, which closes it itself.
MCPClient::~MCPClient()
{
    bool disconnected;
    {
        const std::lock_guard lock(lock_);
        disconnected = disconnected_;
    }
    if (!disconnected)
        channel_->close();
}

// Returns a copy taken under the lock, so a renewed handshake on another thread cannot change it
// in the caller's hands. Empty before negotiation has finished.
std::optional<MCPServerInfo> MCPClient::server() const
{
    const std::lock_guard lock(lock_);
    return server_;
}

void MCPClient::note(std::string text, std::string summary) const
{
    logNote(log_, std::move(text), std::move(summary));
}

// Used in both styles: as clientInfo in the initialize handshake and inside `_meta` of each
// request in the latest revision.
Tree MCPClient::clientIdentity() const
{
    return Tree::object({{"name", Tree::string(std::string(MCPProtocol::clientName))},
        {"version", Tree::string(MCPProtocol::clientVersion())}});
}

void MCPClient::start(const std::string& configured, double timeout, const CancelToken& cancel)
{
    negotiate(configured, timeout, 0, cancel);
}

// Chooses between server/discover and the handshake. A configured revision older than the latest
// goes straight to initialize, and so does the HTTP+SSE transport with the fallback revision.
// Otherwise server/discover is asked, in the configured revision or, with none configured, in the
// latest. Only the automatic case may fall back to the handshake when the question fails without
// naming a usable revision. `depth` counts the repeats after an unsupported-revision error.
void MCPClient::negotiate(const std::string& configured, double timeout, int depth, const CancelToken& cancel)
{
    const std::string requested = trimmedSpaces(configured);
    if (!requested.empty() && !atOrAfterLatest(requested))
        return initialize(requested, cancel);
    if (transport_ == MCPTransport::sse)
        return initialize(std::string(fallbackRevision), cancel);

    const bool automatic = requested.empty();
    const std::string asked = automatic ? std::string(MCPProtocol::latestRevision) : requested;
    note("Asking with server/discover in " + asked + "; servers on older revisions are spoken to in theirs.",
        "discover");
    // A local program may take long to start (npx fetches its package first), and its start says
    // nothing about its revision: on stdio server/discover waits as long as any request. A server
    // reached over HTTP is up already.
    const double discoverTimeout = transport_ == MCPTransport::stdio ? std::max(timeout, requestTimeout) : timeout;
    std::exception_ptr failure;
    try {
        const Tree result = request("server/discover", std::nullopt, asked, std::nullopt, {}, discoverTimeout, cancel);
        // A missing or malformed list is read as support for the revision asked in, since the
        // server did answer in it. An empty array also keeps that revision, because it offers no
        // known one to change to.
        const Tree* versions = result[std::string_view("supportedVersions")];
        const std::vector<std::string> supported
            = versions && versions->arrayValue() ? textsOf(versions) : std::vector<std::string> {asked};
        std::string settled = asked;
        if (std::find(supported.begin(), supported.end(), asked) == supported.end()) {
            if (const auto known = firstKnown(supported)) {
                // A server that names an older revision first among the known ones needs the
                // handshake. If it names the latest, as when a later one was configured, discovery
                // stands and only the settled revision changes.
                if (!MCPProtocol::isLatest(*known))
                    return initialize(*known, cancel);
                settled = *known;
            }
        }
        MCPServerInfo info;
        info.protocolVersion = settled;
        const Tree* meta = result[std::string_view("_meta")];
        const Tree* serverInfo = meta ? (*meta)[serverInfoKey] : nullptr;
        if (serverInfo) {
            info.name = textOf((*serverInfo)[std::string_view("name")]);
            info.version = textOf((*serverInfo)[std::string_view("version")]);
        }
        info.instructions = textOf(result[std::string_view("instructions")]);
        info.capabilities = member(result, "capabilities");
        info.supportedVersions = versions && versions->arrayValue() ? textsOf(versions) : std::vector<std::string> {asked};
        // Only Streamable HTTP keeps the revision in its channel; for the other channels the cast
        // gives null and the step is skipped.
        if (const auto http = std::dynamic_pointer_cast<MCPHTTPChannel>(channel_))
            http->setProtocolVersion(settled);
        // Taken only now, because request() above locks the same mutex for its id.
        const std::lock_guard lock(lock_);
        server_ = std::move(info);
        return;
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        std::rethrow_exception(failure);
    } catch (const MCPError& error) {
        // The error's data may list what the server does speak. An older known revision leads to
        // the handshake and the latest to another server/discover, but only at depth 0: at depth 1
        // the test 1 < 1 fails and the error is thrown on. With no known revision it is thrown at
        // once.
        if (error.code() == MCPProtocol::unsupportedRevisionCode) {
            const Tree* supported = error.data() ? (*error.data())[std::string_view("supported")] : nullptr;
            const auto known = firstKnown(textsOf(supported));
            if (known && !MCPProtocol::isLatest(*known))
                return initialize(*known, cancel);
            if (known && depth < negotiationRetries)
                return negotiate(*known, timeout, depth + 1, cancel);
            throw MCPError(error.code(), error.message(), error.data());
        }
        // A configured revision is never swapped for the fallback here: the caller asked for it
        // and gets the server's error instead.
        if (error.isNegotiationError() || !automatic)
            throw;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        if (!automatic || !allowsFallback(failure))
            throw;
    }
    note(fallbackNote(failure, discoverTimeout), "fallback");
    initialize(std::string(fallbackRevision), cancel);
}

// Tells whether a failed server/discover may come from a server that only knows the handshake.
// Silence counts, and so does an HTTP refusal from 400 to 499: 404 allows the fallback, 500 does
// not. A program that exited or never launched does not, as there is nothing left to answer
// initialize.
bool MCPClient::allowsFallback(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MCPError& mcpError) {
        return !mcpError.isNegotiationError();
    } catch (const MCPTransportError& transportError) {
        switch (transportError.kind()) {
        case MCPTransportError::Kind::http:
            return transportError.status() >= 400 && transportError.status() <= 499;
        case MCPTransportError::Kind::timeout:
        case MCPTransportError::Kind::noResponse:
            return true;
        case MCPTransportError::Kind::exited:
        case MCPTransportError::Kind::launch:
            return false;
        }
    } catch (const URLError& urlError) {
        // The HTTP request's own time-out is the same silence as a waiter's.
        return urlError.code() == URLError::Code::timedOut;
    } catch (...) {
    }
    return false;
}

// Sends the handshake of the older revisions: initialize, then the initialized notification once
// the answer has been read. It talks to the channel directly instead of through request(), which
// itself calls this method to replace an expired session. It waits requestTimeout, not the
// time-out given to connect.
void MCPClient::initialize(const std::string& revision, const CancelToken& cancel)
{
    const Tree params = Tree::object({{"protocolVersion", Tree::string(revision)},
        {"capabilities", Tree::object({})}, {"clientInfo", clientIdentity()}});
    std::int64_t id;
    {
        const std::lock_guard lock(lock_);
        id = nextID_++;
    }
    const Tree message = Tree::object({{"jsonrpc", Tree::string("2.0")}, {"id", Tree(id)},
        {"method", Tree::string("initialize")}, {"params", params}});
    logSent(log_, message);
    // No protocol header goes along, since no revision is agreed until the answer arrives.
    const Tree answer = channel_->send(message, std::to_string(id), {}, requestTimeout, cancel);
    if (const Tree* error = answer[std::string_view("error")])
        throw MCPError::fromJSON(*error);
    const Tree result = member(answer, "result");
    // The server may answer with another revision than the one offered, and its choice wins.
    // Without one in the answer, the offered revision is taken as agreed.
    const std::string negotiated = textOf(result[std::string_view("protocolVersion")]).value_or(revision);
    if (!MCPProtocol::isKnown(negotiated))
        note("The server answered with revision " + negotiated + ", which Vellumbry doesn’t know; going on anyway.",
            "version");

    MCPServerInfo info;
    info.protocolVersion = negotiated;
    if (const Tree* serverInfo = result[std::string_view("serverInfo")]) {
        info.name = textOf((*serverInfo)[std::string_view("name")]);
        info.version = textOf((*serverInfo)[std::string_view("version")]);
    }
    info.instructions = textOf(result[std::string_view("instructions")]);
    info.capabilities = member(result, "capabilities");
    info.supportedVersions = {negotiated};
    {
        const std::lock_guard lock(lock_);
        server_ = info;
    }
    // Has to come after the answer, which decides the revision, and before the notification, which
    // is the first message sent under it.
    if (const auto http = std::dynamic_pointer_cast<MCPHTTPChannel>(channel_))
        http->setProtocolVersion(negotiated);

    const Tree initialized
        = Tree::object({{"jsonrpc", Tree::string("2.0")}, {"method", Tree::string("notifications/initialized")}});
    logSent(log_, initialized);
    channel_->notify(initialized, protocolHeaders(negotiated), cancel);
}

// Empty off Streamable HTTP, where the other transports have no use for the header, and empty
// while no revision is given.
std::vector<Header> MCPClient::protocolHeaders(const std::optional<std::string>& revision) const
{
    if (transport_ != MCPTransport::http || !revision)
        return {};
    return {{"MCP-Protocol-Version", *revision}};
}

// Builds one request, sends it and returns its `result`, or throws the server's error as MCPError.
// `revision` decides the form: from the latest on, each request describes itself in `_meta`, while
// older ones rely on the handshake and add at most the protocol header. `name` is the tool, prompt
// or resource the request is about and only matters for the HTTP headers of the latest form.
Tree MCPClient::request(const std::string& method, const std::optional<Tree>& params,
    const std::optional<std::string>& revision, const std::optional<std::string>& name,
    const std::vector<Header>& headers, double timeout, const CancelToken& cancel)
{
    std::int64_t id;
    {
        const std::lock_guard lock(lock_);
        id = nextID_++;
    }
    Tree body = params.value_or(Tree::object({}));
    std::vector<Header> sent = headers;
    if (revision && atOrAfterLatest(*revision)) {
        // Starts from the `_meta` the caller passed, if there is one, so that its other entries
        // are sent too.
        const Tree* existing = body[std::string_view("_meta")];
        Tree meta = existing ? *existing : Tree::object({});
        meta.setValue(Tree::string(*revision), protocolVersionKey);
        meta.setValue(clientIdentity(), clientInfoKey);
        meta.setValue(Tree::object({}), clientCapabilitiesKey);
        body.setValue(std::move(meta), "_meta");
        // Over HTTP the revision, method and name are repeated as headers beside the body, so they
        // must be taken from the same values.
        if (transport_ == MCPTransport::http) {
            sent.push_back({"MCP-Protocol-Version", *revision});
            sent.push_back({"Mcp-Method", method});
            if (name)
                sent.push_back({"Mcp-Name", MCPHeaders::encodedValue(*name)});
        }
    } else {
        const auto extra = protocolHeaders(revision);
        sent.insert(sent.end(), extra.begin(), extra.end());
    }
    // Params are left out only when the caller gave neither params nor a revision. With an older
    // revision and no params, an empty object is sent.
    std::optional<Tree> paramsMember;
    if (params || revision)
        paramsMember = std::move(body);
    const Tree message = Tree::objectCompacting({{"jsonrpc", Tree::string("2.0")}, {"id", Tree(id)},
        {"method", Tree::string(method)}, {"params", std::move(paramsMember)}});
    logSent(log_, message);

    Tree answer;
    try {
        answer = channel_->send(message, std::to_string(id), sent, timeout, cancel);
    } catch (const MCPTransportError& error) {
        // A server that forgot the session wants a new one (MCP session management): start
        // one and send the request again, once.
        const auto http = std::dynamic_pointer_cast<MCPHTTPChannel>(channel_);
        // The order matters: the channel is asked about an expired session only after a 404. The
        // two opening methods are excluded, as they run before there is an agreed session to
        // renew.
        if (!http || error.kind() != MCPTransportError::Kind::http || error.status() != 404
            || !http->takeExpiredSession() || method == "initialize" || method == "server/discover")
            throw;
        // Sessions belong to the handshake revisions, so the new one is in the revision agreed.
        note("Starting a new session.", "new session");
        initialize(currentRevision(), cancel);
        // The revision is read again because the new handshake may have settled on another one.
        // The caller's `headers` are passed, not `sent`, or the protocol headers would be added a
        // second time. The repeat also gets an id of its own.
        return request(method, params, currentRevision(), name, headers, timeout, cancel);
    }
    if (const Tree* error = answer[std::string_view("error")])
        throw MCPError::fromJSON(*error);
    return member(answer, "result");
}

// The gate for the public calls: without a finished negotiation it throws instead of letting a
// request go out with no revision.
std::string MCPClient::currentRevision() const
{
    const std::lock_guard lock(lock_);
    if (!server_)
        throw MCPTransportError::noResponse("Not connected.");
    return server_->protocolVersion;
}

// Collects the array under `key` from page after page by passing back the server's cursor. It ends
// at a missing or empty cursor, at one equal to the cursor just used, or after page 50 even if
// more is offered; what was gathered until then is returned without an error.
std::vector<Tree> MCPClient::list(const std::string& method, const std::string& key, const CancelToken& cancel)
{
    std::vector<Tree> items;
    std::optional<std::string> cursor;
    for (int pages = 1;; ++pages) {
        // Read for each page, since a session renewed during the previous request may have changed
        // the revision.
        const std::string revision = currentRevision();
        std::optional<Tree> params;
        if (cursor)
            params = Tree::object({{"cursor", Tree::string(*cursor)}});
        const Tree result = request(method, params, revision, std::nullopt, {}, requestTimeout, cancel);
        if (result.kind() != Tree::Kind::object)
            break;
        if (const Tree* page = result[key]; page && page->arrayValue())
            items.insert(items.end(), page->arrayValue()->begin(), page->arrayValue()->end());
        const Tree* next = result[std::string_view("nextCursor")];
        const std::optional<std::string> nextText = textOf(next);
        if (!nextText || nextText->empty() || nextText == cursor || pages == pageLimit)
            break;
        cursor = nextText;
    }
    return items;
}

// Lists the tools and remembers their input schemas for callTool(). Over HTTP in the latest
// revision, a tool whose schema has an annotation problem is noted in the log and left out of
// both.
std::vector<MCPTool> MCPClient::listTools(const CancelToken& cancel)
{
    const std::vector<Tree> items = list("tools/list", "tools", cancel);
    const bool examined = transport_ == MCPTransport::http && atOrAfterLatest(currentRevision());
    std::vector<MCPTool> tools;
    std::map<std::string, Tree> schemas;
    for (const auto& item : items) {
        MCPTool tool = MCPTool::fromJSON(item);
        if (examined) {
            if (const auto problem = MCPHeaders::annotationProblem(tool.inputSchema)) {
                note("Left out the tool “" + tool.name + "”: " + *problem + ".", "tool left out");
                continue;
            }
        }
        // Must stand before the move below, which empties the tool. When two tools share a name,
        // emplace keeps the first schema, while both tools are returned.
        schemas.emplace(tool.name, tool.inputSchema);
        tools.push_back(std::move(tool));
    }
    // The whole map is swapped at once, so schemas of tools the server no longer lists are gone
    // and a concurrent callTool() sees either the old set or the new one.
    const std::lock_guard lock(lock_);
    schemas_ = std::move(schemas);
    return tools;
}

// In the latest revision over HTTP, headers are derived from the arguments according to the tool's
// schema. The schema comes from the last listTools(); a tool not in it is treated as having an
// empty one.
MCPResult MCPClient::callTool(const std::string& name, const Tree& arguments, const CancelToken& cancel)
{
    const std::string revision = currentRevision();
    std::vector<Header> headers;
    if (transport_ == MCPTransport::http && atOrAfterLatest(revision)) {
        Tree schema = Tree::object({});
        {
            // The schema is copied out so that the lock is not held while headers are built and a
            // concurrent listing may replace the map.
            const std::lock_guard lock(lock_);
            if (const auto found = schemas_.find(name); found != schemas_.end())
                schema = found->second;
        }
        headers = MCPHeaders::paramHeaders(schema, &arguments);
    }
    const Tree params = Tree::object({{"name", Tree::string(name)}, {"arguments", arguments}});
    return MCPResult::fromJSON(request("tools/call", params, revision, name, headers, requestTimeout, cancel));
}

std::vector<MCPResource> MCPClient::listResources(const CancelToken& cancel)
{
    std::vector<MCPResource> resources;
    for (const auto& item : list("resources/list", "resources", cancel))
        resources.push_back(MCPResource::fromJSON(item));
    return resources;
}

// The URI is passed twice: in the params, and as the request's name for the header that the latest
// revision sends over HTTP.
MCPResult MCPClient::readResource(const std::string& uri, const CancelToken& cancel)
{
    const std::string revision = currentRevision();
    const Tree params = Tree::object({{"uri", Tree::string(uri)}});
    return MCPResult::fromJSON(request("resources/read", params, revision, uri, {}, requestTimeout, cancel));
}

std::vector<MCPPrompt> MCPClient::listPrompts(const CancelToken& cancel)
{
    std::vector<MCPPrompt> prompts;
    for (const auto& item : list("prompts/list", "prompts", cancel))
        prompts.push_back(MCPPrompt::fromJSON(item));
    return prompts;
}

// All argument values go out as JSON strings, and `arguments` is sent as an empty object when
// there are none.
MCPResult MCPClient::getPrompt(
    const std::string& name, const std::map<std::string, std::string>& arguments, const CancelToken& cancel)
{
    const std::string revision = currentRevision();
    Tree::Object members;
    for (const auto& [key, value] : arguments)  // the map's order is the names' plain-text order
        members.push_back({key, Tree::string(value)});
    const Tree params = Tree::object({{"name", Tree::string(name)}, {"arguments", Tree::object(std::move(members))}});
    return MCPResult::fromJSON(request("prompts/get", params, revision, name, {}, requestTimeout, cancel));
}

// Sets the flag first so that the destructor does not close the channel again. The lock is
// released before closing, so other threads can still use the client's state while the transport
// shuts down.
void MCPClient::disconnect()
{
    {
        const std::lock_guard lock(lock_);
        disconnected_ = true;
    }
    channel_->close();
    note("Disconnected.", "closed");
}

}  // namespace vellumbry
