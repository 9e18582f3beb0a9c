/*
 * Carries JSON-RPC messages as HTTP POST requests and finds the answer either in a JSON body or
 * among the events of a stream. Outgoing posts are built in one place, which adds the current
 * session id and protocol revision; send picks up the session id from response headers, and drops
 * it when the server answers 404 to it. The lock guards the session id, the revision and the
 * expired flag, and is held only to copy or change them, not during an exchange. Closing sends a
 * DELETE for the session if there is one.
 */
#include "mcp/MCPHTTPChannel.h"

#include "mcp/MCPRequestMatcher.h"
#include "mcp/MCPTransportError.h"
#include "transport/URLError.h"

#include <utility>

namespace vellumbry {

namespace {

// Accepts 0x21 to 0x7E, so a space is refused as well, and so is empty text.
bool isVisibleASCII(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E)
            return false;
    }
    return !text.empty();
}

// Counts UTF-8 characters by skipping continuation bytes and cuts where the next character starts,
// so none is split. With a count of 2, "aéb" is cut before the "b", after three bytes.
std::string prefixCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

bool named(const std::vector<Header>& headers, std::string_view name)
{
    for (const auto& header : headers) {
        if (headerNameEquals(header.name, name))
            return true;
    }
    return false;
}

}  // namespace

// Refuses control characters except tab; a line break in a value would end the header and start
// another. Bytes above 0x7F and empty values pass.
bool isPlainHeaderValue(std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return false;
    }
    return true;
}

MCPHTTPChannel::MCPHTTPChannel(HTTPClient& client, PreparedRequest base, MCPLog log)
    : client_(client)
    , base_(std::move(base))
    , log_(std::move(log))
{
}

// Builds a POST from the base request. Of headers with the same name, those passed by the caller
// win over the stored revision, and both win over the base. Throws URLError when an added header
// holds characters it can't carry.
PreparedRequest MCPHTTPChannel::makeRequest(const Tree& message, const std::vector<Header>& headers) const
{
    std::optional<std::string> session;
    std::optional<std::string> revision;
    {
        // Both values are copied under one lock, so they belong to the same moment even if another
        // thread changes them.
        const std::lock_guard lock(lock_);
        session = sessionID_;
        revision = protocolVersion_;
    }
    std::vector<Header> extras = headers;
    if (revision && !named(extras, "MCP-Protocol-Version"))
        extras.push_back({"MCP-Protocol-Version", *revision});
    if (session)
        extras.push_back({"Mcp-Session-Id", *session});
    for (const auto& header : extras) {
        if (!isPlainHeaderValue(header.value) || !isPlainHeaderValue(header.name))
            throw URLError(URLError::Code::invalidHeader, base_.url, header.name);
    }

    PreparedRequest request = base_;
    request.method = "POST";
    std::string body;
    message.writeJSON(body, 0, true);
    request.body = std::move(body);
    // The list is built anew without the base headers that are about to be added again, so a base
    // "accept" does not go out beside the fixed one.
    request.headers.clear();
    for (const auto& header : base_.headers) {
        if (headerNameEquals(header.name, "content-type") || headerNameEquals(header.name, "accept")
            || named(extras, header.name))
            continue;
        request.headers.push_back(header);
    }
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Accept", "application/json, text/event-stream"});
    request.headers.insert(request.headers.end(), extras.begin(), extras.end());
    return request;
}

// Blocks until the exchange ends, then returns the answer, which may itself be a JSON-RPC error.
// Throws CancellationError when the caller cancelled, and MCPTransportError when the exchange
// ended without an answer.
Tree MCPHTTPChannel::send(
    const Tree& message, const std::string& id, const std::vector<Header>& headers, double timeout, const CancelToken& cancel)
{
    PreparedRequest request = makeRequest(message, headers);
    request.timeout = timeout;
    // Remembered now, because another thread may replace the stored id while this request is under
    // way.
    const std::optional<std::string> sentSession = request.header("Mcp-Session-Id");

    // One table and one stop switch per request: the answer may come among the events before
    // the exchange is over, and then the stream is cut.
    MCPPending pending;
    // The exchange is stopped both by the caller's cancel, which is forwarded here, and by the
    // arrival of the answer. Keeping its token apart from the caller's lets the code below tell
    // the two cases apart.
    const CancelToken exchange;
    const auto forward = cancel.onCancel([exchange] { exchange.cancel(); });
    const auto onEvent = [&](const SSEEvent& event) {
        // A priming event (an id for resuming, no data) carries no message (MCP resumability).
        if (event.data.find_first_not_of(" \t\r\n") == std::string::npos)
            return;
        Tree incoming;
        try {
            incoming = Tree::parseJSON(event.data);
        } catch (const ParseError&) {
            // An unreadable event is logged and skipped; the stream goes on, as the answer may
            // still follow.
            logNote(log_, event.data, "event: " + event.event);
            return;
        }
        logReceived(log_, incoming);
        // A method marks a message the server started: with an id it is a request and gets an
        // answer, without one it is a notification and is only logged.
        const bool hasMethod = incoming[std::string_view("method")] != nullptr;
        if (hasMethod) {
            if (incoming[std::string_view("id")])
                answerServerRequest(incoming);
            return;
        }
        // An answer to some other id is not kept.
        if (MCPPending::idText(incoming) != id)
            return;
        // The answer is stored before the stream is cut, so it is there when the exchange returns.
        pending.deliver(incoming);
        exchange.cancel();
    };

    HTTPResponse response;
    try {
        response = client_.send(request, onEvent, exchange);
    } catch (...) {
        cancel.removeHandler(forward);
        // Without the caller's cancel this is a real failure, and it passes on unchanged.
        if (!cancel.isCancelled())
            throw;
        sendCancelled(message);
        throw CancellationError();
    }
    cancel.removeHandler(forward);
    // The send can also return normally after a cancel; the caller still gets CancellationError,
    // even if an answer had arrived.
    if (cancel.isCancelled()) {
        sendCancelled(message);
        throw CancellationError();
    }

    if (const auto session = response.value("Mcp-Session-Id"); session && !session->empty()) {
        if (isVisibleASCII(*session)) {
            const std::lock_guard lock(lock_);
            sessionID_ = *session;
        } else {
            logNote(log_, "The server’s session id holds characters a header can’t carry, so Vellumbry ignored it.",
                "session");
        }
    }
    if (response.status == 404 && sentSession) {
        {
            const std::lock_guard lock(lock_);
            // Only the id this request carried is dropped. If another request has stored a newer
            // one in the meantime, that session stays and nothing is marked expired.
            if (sessionID_ == sentSession) {
                sessionID_.reset();
                sessionExpired_ = true;
            }
        }
        logNote(log_, "The server no longer knows the session " + *sentSession + ".", "session ended");
    }

    if (response.isEventStream()) {
        try {
            // The exchange is over, so the answer has either been delivered already or won't come;
            // the wait only needs to be short.
            return pending.wait(id, 0.01, "", CancelToken());
        } catch (...) {
            throw MCPTransportError::noResponse("The server’s event stream ended without an answer (HTTP "
                + std::to_string(response.status) + ").");
        }
    }
    const std::string text = BodyText::text(response.body, response.contentType());
    try {
        const Tree answer = Tree::parseJSON(text);
        // The status is not looked at here: an error object sent with HTTP 400 is returned as the
        // answer. JSON without these members is reported like any other body.
        if (answer[std::string_view("jsonrpc")]
            && (answer[std::string_view("result")] || answer[std::string_view("error")])) {
            logReceived(log_, answer);
            return answer;
        }
    } catch (const ParseError&) {
        // Not JSON: reported below with the body.
    }
    // The log gets at most 4000 characters, while the error thrown next carries the whole text.
    logNote(log_, text.empty() ? "(no body)" : prefixCharacters(text, 4000), "HTTP " + std::to_string(response.status));
    throw MCPTransportError::http(response.status, text);
}

void MCPHTTPChannel::answerServerRequest(const Tree& request)
{
    const Tree answer = serverRequestAnswer(request);
    logSent(log_, answer);
    PreparedRequest post;
    // If the answer can't be put into a request it is dropped, so the exchange that is still
    // streaming isn't disturbed.
    try {
        post = makeRequest(answer, {});
    } catch (const URLError&) {
        return;
    }
    // Sent on its own: the request that carried the server's question is still streaming.
    client_.start(std::move(post), {}, CancelToken(), [](HTTPClient::Result) { });
}

void MCPHTTPChannel::sendCancelled(const Tree& request)
{
    // MCP lifecycle: an initialize request is never cancelled by the client; the connection
    // just ends.
    const Tree* requestID = request[std::string_view("id")];
    // A message without an id is a notification, and there would be no request to name in the
    // notice.
    const Tree* method = request[std::string_view("method")];
    if (!requestID || (method && method->scalarText() == "initialize"))
        return;
    // The id is passed on as the tree it came in, so a number stays a number and the server can
    // match it.
    const Tree notice = Tree::object({{"jsonrpc", Tree::string("2.0")}, {"method", Tree::string("notifications/cancelled")},
        {"params", Tree::object({{"requestId", *requestID}, {"reason", Tree::string("Cancelled in Vellumbry")}})}});
    PreparedRequest post;
    try {
        post = makeRequest(notice, {});
    } catch (const URLError&) {
        return;
    }
    logSent(log_, notice);
    // A fresh token is needed, as the caller's is already cancelled and would stop this post too.
    // The result is ignored, so the cancelled call doesn't wait for it.
    client_.start(std::move(post), {}, CancelToken(), [](HTTPClient::Result) { });
}

// Waits for the response but expects no answer in it: a status from 200 to 299 is enough and the
// body is then ignored.
void MCPHTTPChannel::notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel)
{
    const HTTPResponse response = client_.send(makeRequest(message, headers), {}, cancel);
    if (response.status >= 200 && response.status <= 299)
        return;
    const std::string text = BodyText::text(response.body, response.contentType());
    logNote(log_, text, "HTTP " + std::to_string(response.status));
    throw MCPTransportError::http(response.status, text);
}

void MCPHTTPChannel::close()
{
    std::optional<std::string> session;
    std::optional<std::string> revision;
    {
        const std::lock_guard lock(lock_);
        session = sessionID_;
        revision = protocolVersion_;
    }
    if (!session)
        return;
    PreparedRequest request = base_;
    request.method = "DELETE";
    request.body.reset();
    // The revision replaces one in the base headers; while none is set, the base header is left as
    // it is.
    if (revision) {
        std::erase_if(request.headers, [](const Header& header) { return headerNameEquals(header.name, "MCP-Protocol-Version"); });
        request.headers.push_back({"MCP-Protocol-Version", *revision});
    }
    request.headers.push_back({"Mcp-Session-Id", *session});
    request.timeout = 5;
    try {
        client_.send(request);
    } catch (...) {
        // The server forgets the session on its own in time; nothing to tell the user.
    }
}

void MCPHTTPChannel::setProtocolVersion(std::string revision)
{
    const std::lock_guard lock(lock_);
    protocolVersion_ = std::move(revision);
}

std::optional<std::string> MCPHTTPChannel::sessionID() const
{
    const std::lock_guard lock(lock_);
    return sessionID_;
}

// Reads and clears the flag in one locked step, so one expiry is reported to one caller only.
bool MCPHTTPChannel::takeExpiredSession()
{
    const std::lock_guard lock(lock_);
    return std::exchange(sessionExpired_, false);
}

}  // namespace vellumbry
