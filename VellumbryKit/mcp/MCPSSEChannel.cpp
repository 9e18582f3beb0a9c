/*
 * Runs a session over two kinds of HTTP exchange: one long GET that carries what the server says,
 * and a POST for each message sent. start opens the GET and sleeps until handle learns the POST
 * address, the stream fails, the time runs out or the caller cancels. send posts and then waits in
 * pending_, which handle feeds with answers and streamEnded fails. State shared between callers
 * and stream callbacks sits behind lock_, which is not held while logging or calling the client.
 */
#include "mcp/MCPSSEChannel.h"

#include "base/ASCIIText.h"
#include "mcp/MCPTransportError.h"
#include "pipeline/SendFailure.h"

#include <curl/curl.h>

#include <chrono>
#include <utility>

namespace vellumbry {

namespace {

std::string trimmed(std::string_view text)
{
    return std::string(trimmedASCII(text, " \t\r\n\v\f"));
}

struct URLParts {
    std::string absolute;
    std::string origin;  // scheme://host:port, the port spelled out
};

// Gives an empty string when libcurl can't supply the part. The text belongs to libcurl's
// allocator, so it is copied and then released with curl_free.
std::string part(CURLU* handle, CURLUPart which, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

// `reference` resolved against `base` (RFC 3986), or none when no URL can be formed.
std::optional<URLParts> resolve(const std::string& base, const std::string& reference)
{
    CURLU* handle = curl_url();
    std::optional<URLParts> result;
    if (curl_url_set(handle, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && curl_url_set(handle, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK) {
        URLParts parts;
        parts.absolute = part(handle, CURLUPART_URL);
        parts.origin = part(handle, CURLUPART_SCHEME) + "://" + part(handle, CURLUPART_HOST) + ":"
            + part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (!parts.absolute.empty())
            result = std::move(parts);
    }
    curl_url_cleanup(handle);
    return result;
}

}  // namespace

MCPSSEChannel::MCPSSEChannel(HTTPClient& client, PreparedRequest base, MCPLog log)
    : client_(client)
    , base_(std::move(base))
    , log_(std::move(log))
{
}

MCPSSEChannel::~MCPSSEChannel()
{
    stream_.cancel();
}

std::string MCPSSEChannel::start(double timeout, const CancelToken& cancel)
{
    PreparedRequest get = base_;
    get.method = "GET";
    get.body.reset();
    // An Accept header from the base request would otherwise go out beside the one added next.
    std::erase_if(get.headers, [](const Header& header) { return headerNameEquals(header.name, "accept"); });
    get.headers.push_back({"Accept", "text/event-stream"});
    get.timeout = 604'800;

    // The stream holds the channel until it ends; the channel stops it when closed.
    const auto self = shared_from_this();
    {
        const std::lock_guard lock(lock_);
        // Set before the client can run a callback; from here on close has a stream end to wait
        // for.
        started_ = true;
    }
    client_.start(
        std::move(get), [self](const SSEEvent& event) { self->handle(event); }, stream_,
        [self](HTTPClient::Result result) { self->streamEnded(result); });

    // The waiter below wakes for a cancel too: the handler takes the lock, so its wake-up can't
    // fall between the waiter's test and its sleep.
    const auto wake = cancel.onCancel([self] {
        const std::lock_guard lock(self->lock_);
        self->changed_.notify_all();
    });
    std::unique_lock lock(lock_);
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    const bool settled = changed_.wait_until(
        lock, deadline, [this, &cancel] { return endpoint_ || startFailure_ || cancel.isCancelled(); });
    // Copied while the lock is held, because stream callbacks may still change both.
    const std::optional<std::string> endpoint = endpoint_;
    const std::exception_ptr failure = startFailure_;
    // The cancel handler takes this lock, so it is released before the handler is removed;
    // otherwise a removal that waits for a running handler would deadlock.
    lock.unlock();
    cancel.removeHandler(wake);
    // A known endpoint wins over a cancel that arrives at the same moment. Once endpoint, cancel
    // and timeout are ruled out, the wait can only have ended on startFailure_, so the pointer
    // rethrown last is not null.
    if (endpoint)
        return *endpoint;
    if (cancel.isCancelled())
        throw CancellationError();
    if (!settled)
        throw MCPTransportError::timeout("the event stream’s endpoint event");
    std::rethrow_exception(failure);
}

void MCPSSEChannel::handle(const SSEEvent& event)
{
    if (event.event == "endpoint") {
        if (log_)
            log_(MCPLogEntry(MCPLogEntry::Direction::received, event.data, "endpoint"));
        const auto url = resolve(base_.url, trimmed(event.data));
        if (!url)
            return;
        // The server's own URL goes through the same resolving, so both origins are spelled alike,
        // port included, and can be compared as text.
        const auto server = resolve(base_.url, base_.url);
        if (!server || url->origin != server->origin) {
            const std::string text = "The server named an endpoint on another server (" + url->absolute
                + "), so Vellumbry didn’t use it: your request’s headers and credentials would go there.";
            logNote(log_, text, "endpoint refused");
            {
                const std::lock_guard lock(lock_);
                // Fails a start that is still waiting. When an endpoint is already known, the
                // refused one is only logged and the known one stays in use.
                if (!endpoint_ && !startFailure_)
                    startFailure_ = std::make_exception_ptr(MCPTransportError::exited(text));
            }
            changed_.notify_all();
            return;
        }
        {
            const std::lock_guard lock(lock_);
            // A later endpoint event on the same origin replaces the address, and the next
            // makePost picks it up.
            endpoint_ = url->absolute;
        }
        changed_.notify_all();
        return;
    }
    // A priming event (an id for resuming, no data) carries no message (MCP resumability).
    if (event.data.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    Tree message;
    try {
        message = Tree::parseJSON(event.data);
    } catch (const ParseError&) {
        logNote(log_, event.data, "event: " + event.event);
        return;
    }
    logReceived(log_, message);
    const bool hasMethod = message[std::string_view("method")] != nullptr;
    // A method with an id is a request from the server and gets an answer. A method alone is a
    // notification, which is logged and goes no further; a message without a method is taken as an
    // answer and goes to pending_.
    if (hasMethod && message[std::string_view("id")]) {
        const Tree answer = serverRequestAnswer(message);
        logSent(log_, answer);
        // Never awaited here: this runs on the transport's delivery thread. The client ends
        // the send, should it still run, when it goes.
        PreparedRequest request;
        try {
            request = makePost(answer, {});
        } catch (const MCPTransportError&) {
            // No endpoint has been named yet, so there is no address to send the answer to.
            return;
        }
        client_.start(std::move(request), {}, CancelToken(), [](HTTPClient::Result) { });
        return;
    }
    if (!hasMethod)
        pending_.deliver(message);
}

// Turns the way the GET ended into one error, used both for requests waiting in pending_ and for a
// start that has no endpoint yet.
void MCPSSEChannel::streamEnded(const HTTPClient::Result& result)
{
    std::string text;
    if (result.error) {
        try {
            std::rethrow_exception(result.error);
        } catch (const CancellationError&) {
            text = "Disconnected.";
        } catch (const std::exception& error) {
            text = SendFailure::message(error);
        }
    } else if (result.response->isEventStream()) {
        text = "The server closed the event stream.";
    } else {
        text = "The server didn’t open an event stream (HTTP " + std::to_string(result.response->status)
            + "). Is this an HTTP+SSE endpoint? Try Streamable HTTP.";
    }
    const auto error = std::make_exception_ptr(MCPTransportError::exited(text));
    // Done before ended_ is set, so a close that sees the end knows the waiting requests have been
    // failed.
    pending_.failAll(error);
    {
        const std::lock_guard lock(lock_);
        ended_ = true;
        // Keeps an earlier refusal, whose text tells more than the end of the stream does.
        if (!startFailure_)
            startFailure_ = error;
    }
    changed_.notify_all();
}

// Works on a copy of the base request, so its headers go along with each POST. The endpoint is
// copied under the lock and the body is written outside it.
PreparedRequest MCPSSEChannel::makePost(const Tree& message, const std::vector<Header>& headers)
{
    std::optional<std::string> endpoint;
    {
        const std::lock_guard lock(lock_);
        endpoint = endpoint_;
    }
    if (!endpoint)
        throw MCPTransportError::noResponse("Not connected.");
    PreparedRequest request = base_;
    request.url = *endpoint;
    request.method = "POST";
    std::string body;
    message.writeJSON(body, 0, true);
    request.body = std::move(body);
    std::erase_if(request.headers, [](const Header& header) { return headerNameEquals(header.name, "content-type"); });
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return request;
}

HTTPResponse MCPSSEChannel::post(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel)
{
    const PreparedRequest request = makePost(message, headers);
    HTTPResponse response = client_.send(request, {}, cancel);
    // A 202 with no useful body passes, while a 404 is logged with its body text and thrown.
    if (response.status >= 200 && response.status <= 299)
        return response;
    const std::string text = BodyText::text(response.body, response.contentType());
    logNote(log_, text, "HTTP " + std::to_string(response.status));
    throw MCPTransportError::http(response.status, text);
}

Tree MCPSSEChannel::send(
    const Tree& message, const std::string& id, const std::vector<Header>& headers, double timeout, const CancelToken& cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    // An answer that comes on the stream before the POST returns waits in the table.
    post(message, headers, cancel);
    // The POST's own response is not used; the answer is matched by id from the stream. The
    // timeout is applied to this wait, not to the POST before it.
    return pending_.wait(id, timeout, requestPhrase(message), cancel);
}

void MCPSSEChannel::notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel)
{
    post(message, headers, cancel);
}

void MCPSSEChannel::close()
{
    stream_.cancel();
    std::unique_lock lock(lock_);
    // A channel that was never started returns at once. Otherwise streamEnded wakes this wait, and
    // the limit keeps close from hanging when that callback is late.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return !started_ || ended_; });
}

}  // namespace vellumbry
