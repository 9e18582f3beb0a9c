// The only unit that includes Boost.Beast: it compiles slowly, so it stays in this one file.
#include <utility>  // before Asio: GCC 12 needs it for Asio's coroutine support headers

#include "transport/WebSocketConnection.h"

#include "base/Base64.h"
#include "base/ByteCount.h"
#include "base/UTF8.h"
#include "transport/ClientCertificateTLS.h"
#include "transport/Hosts.h"
#include "transport/URLError.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <deque>
#include <future>
#include <optional>

namespace vellumbry {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Where a WebSocket URL points.
struct Target {
    bool secure = false;
    std::string host;  // without brackets
    std::string port;
    std::string hostHeader;  // host (bracketed for IPv6) and a port that is not the default
    std::string resource;  // path and query
};

std::optional<Target> target(const std::string& url)
{
    CURLU* handle = curl_url();
    std::optional<Target> result;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    // CURLU_NON_SUPPORT_SCHEME lets ws and wss through even where the installed libcurl can't
    // speak them; the scheme test below does the filtering.
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string lowerScheme = scheme;
        for (char& c : lowerScheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool secure = lowerScheme == "wss" || lowerScheme == "https";
        if (secure || lowerScheme == "ws" || lowerScheme == "http") {
            Target t;
            t.secure = secure;
            std::string name = host;
            t.host = name.size() > 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name;
            const bool hasPort = curl_url_get(handle, CURLUPART_PORT, &port, 0) == CURLUE_OK;
            t.port = hasPort ? std::string(port) : (secure ? "443" : "80");
            t.hostHeader = hasPort ? name + ":" + t.port : name;
            curl_url_get(handle, CURLUPART_PATH, &path, 0);
            curl_url_get(handle, CURLUPART_QUERY, &query, 0);
            t.resource = path && *path ? path : "/";
            // libcurl gives the query without its question mark, so it is put back. A fragment is
            // not asked for and so not sent.
            if (query)
                t.resource += std::string("?") + query;
            result = std::move(t);
        }
    }
    for (char* part : { scheme, host, port, path, query })
        curl_free(part);
    curl_url_cleanup(handle);
    return result;
}

// The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
bool hasLineBreak(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// The headers to send: all but Accept, a repeated name joined into one comma-separated value.
std::vector<std::pair<std::string, std::string>> handshakeHeaders(const std::vector<Header>& headers)
{
    std::vector<std::pair<std::string, std::string>> joined;
    for (const auto& header : headers) {
        if (headerNameEquals(header.name, "Accept"))
            continue;
        // The decorator in upgrade() calls request.set(), which replaces a field of the same name,
        // so repeats are merged here or only the last value would be sent. “X-Tag: a” followed by
        // “X-Tag: b” becomes “X-Tag: a, b”.
        const auto same = std::find_if(
            joined.begin(), joined.end(), [&](const auto& entry) { return headerNameEquals(entry.first, header.name); });
        if (same == joined.end())
            joined.emplace_back(header.name, header.value);
        else
            same->second += ", " + header.value;
    }
    return joined;
}

// Text for a frame's bytes: themselves when UTF-8, else their Base64.
std::string frameText(const std::string& bytes) { return isValidUTF8(bytes) ? bytes : base64Encode(bytes); }

// The TCP connection under a WebSocket, whose teardown closes the socket at once. Beast's own
// would read until the server hangs up, which a hostile server never does: after the client
// fails the connection, RFC 6455 section 7.1.7 has it read nothing more, and after a closing
// handshake section 7.1.1 lets it close when it likes.
class SocketStream : public beast::tcp_stream {
public:
    using beast::tcp_stream::tcp_stream;
};

// The same over TLS: no close_notify is waited for either.
class TLSStream : public beast::ssl_stream<SocketStream> {
public:
    using beast::ssl_stream<SocketStream>::ssl_stream;
};

// Ends the TCP connection without waiting for the peer. Errors are ignored because the socket may
// already be down, and the handler is posted rather than called, since an asynchronous operation
// must not complete inside the call that starts it.
template <typename Handler> void closeNow(SocketStream& socket, Handler&& handler)
{
    beast::error_code ignored;
    socket.socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket.socket().close(ignored);
    net::post(
        socket.get_executor(), [handler = std::forward<Handler>(handler)]() mutable { handler(beast::error_code()); });
}

// Found by argument-dependent lookup from Beast's closing steps; a better match than its own.
template <typename Handler> void async_teardown(beast::role_type, SocketStream& stream, Handler&& handler)
{
    closeNow(stream, std::forward<Handler>(handler));
}

// Runs no TLS shutdown but goes straight to the socket beneath the TLS layer.
template <typename Handler> void async_teardown(beast::role_type, TLSStream& stream, Handler&& handler)
{
    closeNow(stream.next_layer(), std::forward<Handler>(handler));
}

// What the user reads when the server broke the protocol and the connection was failed.
std::optional<std::string> protocolFailure(beast::error_code error)
{
    // A successful read comes through here too: its code has another category, as do socket and
    // TLS errors, which are left to fail().
    if (error.category() != beast::error_code(websocket::error::closed).category())
        return std::nullopt;
    if (error == websocket::error::bad_frame_payload)
        return "The server sent a text message that isn’t valid UTF-8, so Vellumbry closed the connection.";
    if (error == websocket::error::bad_close_payload)
        return "The server’s close frame broke the WebSocket protocol (its reason isn’t valid UTF-8, or its code "
               "isn’t allowed), so Vellumbry closed the connection.";
    if (error == websocket::error::message_too_big)
        return "The server sent a message larger than " + binaryByteCount(WebSocketConnection::maxMessageSize)
            + ", so Vellumbry closed the connection.";
    if (error == websocket::error::closed)
        return std::nullopt;
    return "The server broke the WebSocket protocol, so Vellumbry closed the connection.";
}

}  // namespace

// The network side of one connection: the I/O context that its thread runs and the stream
// state, which only that thread touches.
class WebSocketConnection::Session {
public:
    class Stream;

    net::io_context io;
    // Keeps the thread running until the final event, so work posted before it always runs.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> keepRunning { net::make_work_guard(io) };
    // Stays null for a URL that target() turns down, so connect(), send() and close() test it
    // first.
    std::shared_ptr<Stream> stream;
};

using WriteDone = std::function<void(std::exception_ptr)>;

// Steps of the connection on the I/O thread: resolve, connect, TLS, upgrade, then read until
// the end while writes go out one at a time.
class WebSocketConnection::Session::Stream {
public:
    virtual ~Stream() = default;
    // Posted by connect(), so that it runs on the I/O thread like the other two.
    virtual void start() = 0;
    // Calls `done` once: with null when the message was written, else with the error.
    virtual void write(std::string payload, bool binary, WriteDone done) = 0;
    virtual void close() = 0;
};

namespace {

// Carries one connection over plain TCP or TLS; the two differ only in the `if constexpr`
// branches. Control runs from start() through resolved(), connected(), upgrade() and upgraded()
// into the loop of read() and received(). Handlers hold shared_from_this(), which keeps the object
// alive while an operation is pending, so it must be created with make_shared. An end found here
// goes out through `finish`; close() gives no event, because WebSocketConnection::close() reports
// that end itself.
template <bool Secure>
class StreamOf final : public WebSocketConnection::Session::Stream, public std::enable_shared_from_this<StreamOf<Secure>> {
public:
    using Next = std::conditional_t<Secure, TLSStream, SocketStream>;
    // Called on the I/O thread. `yield` adds an entry to the log, `finish` adds the last one, and
    // `describe` words an error for the user.
    struct Callbacks {
        std::function<void(WSEvent)> yield;
        std::function<void(WSEvent)> finish;
        std::function<std::string(const std::exception&)> describe;
    };

    // A time-out of zero or less counts as 60 seconds, which is 60 * 1000 = 60000 ms.
    StreamOf(net::io_context& io, Target target, const PreparedRequest& request, bool allowInsecure,
        std::shared_ptr<ClientCertificateProvider> certificates, Callbacks callbacks)
        : target_(std::move(target))
        , url_(request.url)
        , headers_(request.headers)
        , timeout_(
              std::chrono::milliseconds(static_cast<long long>((request.timeout > 0 ? request.timeout : 60) * 1000)))
        , allowInsecure_(allowInsecure)
        , certificates_(std::move(certificates))
        , callbacks_(std::move(callbacks))
        , resolver_(io)
        , closeDeadline_(io)
    {
        // Filled in here because the two kinds of stream take different constructor arguments.
        if constexpr (Secure)
            ws_.emplace(io, tls_);
        else
            ws_.emplace(io);
    }

    void start() override
    {
        // A line break in a header would end it early and let the rest pass as further headers, so
        // the request is refused before the host is even looked up. Only the header's name goes
        // into the error, not its value.
        for (const auto& header : headers_) {
            if (hasLineBreak(header.name) || hasLineBreak(header.value)) {
                fail(URLError(URLError::Code::invalidHeader, url_, header.name));
                return;
            }
        }
        resolver_.async_resolve(target_.host, target_.port,
            [self = this->shared_from_this()](beast::error_code error, tcp::resolver::results_type results) {
                self->resolved(error, results);
            });
    }

    // Beast allows one write at a time, so a message joins the queue and starts at once only if it
    // is alone there. Before the upgrade it just waits, and upgraded() sends it; after the end it
    // is refused.
    void write(std::string payload, bool binary, WriteDone done) override
    {
        if (closing_ || failed_) {
            done(std::make_exception_ptr(URLError(URLError::Code::networkConnectionLost, url_)));
            return;
        }
        writes_.push_back({ std::move(payload), binary, std::move(done) });
        if (open_ && writes_.size() == 1)
            writeNext();
    }

    void close() override
    {
        if (closing_)
            return;
        // Set first: from here on write() refuses, and received() and fail() keep quiet about the
        // errors that closing brings about.
        closing_ = true;
        failPendingWrites();
        if (!open_ || failed_) {
            stopEverything();
            return;
        }
        // The closing handshake gets the time-out, a few seconds at most; whatever is still
        // under way then (a server that reads nothing, say) ends with the socket.
        const auto limit = std::min<std::chrono::steady_clock::duration>(timeout_, std::chrono::seconds(5));
        // With the default 60 s the limit is min(60, 5) = 5 s; a request time-out of 2 s keeps its
        // 2 s.
        websocket::stream_base::timeout limits {};
        limits.handshake_timeout = limit;
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws_->set_option(limits);
        closeDeadline_.expires_after(limit);
        // Cancelling the timer also runs this handler, but with an error, so the socket is closed
        // here only when the time really ran out.
        closeDeadline_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (!error)
                beast::get_lowest_layer(*self->ws_).close();
        });
        // The timer is cancelled once the handshake is over, or it would keep the I/O thread
        // running for the rest of the limit.
        ws_->async_close(websocket::close_code::normal,
            [self = this->shared_from_this()](beast::error_code) { self->closeDeadline_.cancel(); });
    }

private:
    // Whoever takes an entry out of the queue must call its `done`, because a thread in send()
    // blocks until it hears.
    struct PendingWrite {
        std::string payload;
        bool binary;
        WriteDone done;
    };

    void resolved(beast::error_code error, const tcp::resolver::results_type& results)
    {
        if (error)
            return fail(error);
        // This deadline isn't renewed in connected(), so connecting and the TLS handshake share
        // one time-out.
        beast::get_lowest_layer(*ws_).expires_after(timeout_);
        beast::get_lowest_layer(*ws_).async_connect(results,
            [self = this->shared_from_this()](beast::error_code error, const tcp::endpoint&) { self->connected(error); });
    }

    void connected(beast::error_code error)
    {
        if (error)
            return fail(error);
        if constexpr (Secure) {
            auto& tls = ws_->next_layer();
            // The server name extension takes only DNS names, not address literals. It travels in
            // the first handshake message, so it must be set before async_handshake().
            const bool isAddress = Hosts::ipv4Bytes(target_.host) || Hosts::ipv6Bytes(target_.host);
            if (!isAddress)
                SSL_set_tlsext_host_name(tls.native_handle(), target_.host.c_str());
            tls.async_handshake(net::ssl::stream_base::client,
                [self = this->shared_from_this()](beast::error_code error) {
                    if (error)
                        return self->fail(error);
                    self->upgrade();
                });
        } else {
            upgrade();
        }
    }

    void upgrade()
    {
        // From here the WebSocket stream keeps its own timers; the deadline set in resolved()
        // would otherwise still run and cut off the open connection.
        beast::get_lowest_layer(*ws_).expires_never();
        // A larger message ends the read with message_too_big, which protocolFailure() puts into
        // words.
        ws_->read_message_max(WebSocketConnection::maxMessageSize);
        websocket::stream_base::timeout limits {};
        limits.handshake_timeout = timeout_;
        // No idle limit and no pings: silence alone doesn't end an open connection.
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws_->set_option(limits);
        // Runs while Beast builds the request. The user agent is set first, so a User-Agent among
        // the request's own headers replaces it.
        ws_->set_option(websocket::stream_base::decorator(
            [headers = handshakeHeaders(headers_)](websocket::request_type& request) {
                request.set(http::field::user_agent, "Vellumbry");
                for (const auto& [name, value] : headers)
                    request.set(name, value);
            }));
        // Beast fills response_ after this call has returned, so it is a member; upgraded() and
        // handshakeFault() read it later.
        ws_->async_handshake(response_, target_.hostHeader, target_.resource,
            [self = this->shared_from_this()](beast::error_code error) { self->upgraded(error); });
    }

    void upgraded(beast::error_code error)
    {
        if (error)
            return fail(error);
        open_ = true;
        // “Connected” enters the log before the first read or queued write starts, so it comes
        // ahead of their events. A subprotocol the server picked is shown, as in “Connected
        // (chat)”.
        const auto protocol = response_[http::field::sec_websocket_protocol];
        callbacks_.yield(WSEvent(WSEvent::Kind::connected,
            protocol.empty() ? std::string("Connected") : "Connected (" + std::string(protocol) + ")"));
        read();
        if (!writes_.empty())
            writeNext();
    }

    // One read is under way at a time; received() starts the next after handling a message.
    void read()
    {
        ws_->async_read(buffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->received(error);
        });
    }

    // Sorts out how a read ended, and the order counts: an end that close() asked for is dropped,
    // then come the server's close frame and breaches of the protocol. Only what is left goes to
    // fail().
    void received(beast::error_code error)
    {
        if (closing_)
            return;  // close() already gave the final event
        if (error == websocket::error::closed) {
            // Code 1001 with the reason “going away” gives “Closed (1001): going away”; without a
            // reason it is just “Closed (1001)”.
            const auto& reason = ws_->reason();
            std::string text = "Closed (" + std::to_string(reason.code) + ")";
            const std::string words(reason.reason.data(), reason.reason.size());
            if (!words.empty() && isValidUTF8(words))
                text += ": " + words;
            // The flag also marks an orderly end by the server: write() then refuses, and a later
            // close() skips the closing handshake.
            failed_ = true;
            failPendingWrites();
            callbacks_.finish(WSEvent(WSEvent::Kind::closed, text));
            return;
        }
        if (const std::optional<std::string> failure = protocolFailure(error)) {
            // Beast has sent the close frame the protocol asks for and closed the socket.
            failed_ = true;
            failPendingWrites();
            callbacks_.finish(WSEvent(WSEvent::Kind::error, *failure));
            return;
        }
        if (error)
            return fail(error);
        const std::string bytes = beast::buffers_to_string(buffer_.data());
        // async_read() appends to the buffer, so without this the next message would begin with
        // the bytes of this one.
        buffer_.consume(buffer_.size());
        // Text needs no check of its own, as Beast fails the read with bad_frame_payload when it
        // isn't UTF-8. Binary data that isn't UTF-8 is logged as Base64.
        if (ws_->got_binary())
            callbacks_.yield(WSEvent(WSEvent::Kind::received, frameText(bytes), true));
        else
            callbacks_.yield(WSEvent(WSEvent::Kind::received, bytes, false));
        read();
    }

    // Call only with a message queued and no write under way. binary() sets the type of the
    // message that follows, so it has to come before the write.
    void writeNext()
    {
        auto& next = writes_.front();
        ws_->binary(next.binary);
        ws_->async_write(net::buffer(next.payload), [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            self->written(error);
        });
    }

    // Answers the sender of the front message, then starts the next one. An error goes only to
    // that sender; this method doesn't end the connection.
    void written(beast::error_code error)
    {
        if (writes_.empty())
            return;  // failed and cleared while the write was under way
        auto done = std::move(writes_.front());
        writes_.pop_front();
        if (error) {
            done.done(std::make_exception_ptr(urlError(error)));
        } else {
            // Logged before `done` wakes the sender, so the “sent” entry precedes the return of
            // send().
            callbacks_.yield(WSEvent(WSEvent::Kind::sent, done.binary ? frameText(done.payload) : done.payload, done.binary));
            done.done(nullptr);
        }
        if (!writes_.empty() && open_ && !closing_)
            writeNext();
    }

    // Callers set closing_ or failed_ beforehand, so write() accepts nothing new and the queue
    // stays empty afterwards.
    void failPendingWrites()
    {
        auto pending = std::move(writes_);
        writes_.clear();
        for (auto& write : pending)
            write.done(std::make_exception_ptr(URLError(URLError::Code::networkConnectionLost, url_)));
    }

    // The error is translated before the teardown, because urlError() looks at open_ and at the
    // TLS session.
    void fail(beast::error_code error) { fail(urlError(error)); }

    // The first failure wins. stopEverything() aborts pending operations whose handlers come back
    // here with an error, and the check swallows those.
    void fail(const URLError& error)
    {
        if (closing_ || failed_)
            return;
        failed_ = true;
        failPendingWrites();
        stopEverything();
        callbacks_.finish(WSEvent(WSEvent::Kind::error, callbacks_.describe(error)));
    }

    // Ends what a connection that never opened, or failed, still has under way. A handshake
    // that failed on the server's answer leaves its socket open and Beast's handshake timer
    // running: either would keep the I/O thread, and whoever waits for it, until the time-out.
    void stopEverything()
    {
        resolver_.cancel();
        closeDeadline_.cancel();
        websocket::stream_base::timeout noLimits {};
        noLimits.handshake_timeout = websocket::stream_base::none();
        noLimits.idle_timeout = websocket::stream_base::none();
        noLimits.keep_alive_pings = false;
        ws_->set_option(noLimits);  // both limits off: Beast cancels its timer
        beast::get_lowest_layer(*ws_).close();
    }

    // Turns a library error into a URLError, with the more specific readings first. An end of
    // stream before the upgrade, after the server asked for a client certificate, is about that
    // certificate; the same error on an open connection means networkConnectionLost. Moving the
    // general tests up would hide the first case.
    URLError urlError(beast::error_code error)
    {
        using Code = URLError::Code;
        if constexpr (Secure) {
            // A server that asked for a client certificate and then ended the connection before
            // the upgrade turned down what it was given.
            const bool endedEarly = error.category() == net::error::get_ssl_category() || error == net::error::eof
                || error == net::error::connection_reset || error == net::error::broken_pipe
                || error == net::ssl::error::stream_truncated;
            if (!open_ && certificateExchange_->asked && endedEarly) {
                if (certificateExchange_->offered)
                    return URLError(Code::clientCertificateRejected, url_, *certificateExchange_->offered);
                return URLError(Code::clientCertificateRequired, url_);
            }
        }
        if (error == net::error::host_not_found || error == net::error::host_not_found_try_again
            || error == net::error::no_data)
            return URLError(Code::cannotFindHost, url_);
        if (error == net::error::connection_refused)
            return URLError(Code::cannotConnectToHost, url_);
        if (error == net::error::network_unreachable || error == net::error::host_unreachable)
            return URLError(Code::notConnectedToInternet, url_);
        if (error == beast::error::timeout || error == net::error::timed_out)
            return URLError(Code::timedOut, url_);
        if (error == net::error::eof || error == net::error::connection_reset || error == net::error::broken_pipe
            || error == net::ssl::error::stream_truncated)
            return URLError(Code::networkConnectionLost, url_);
        if constexpr (Secure) {
            if (error.category() == net::error::get_ssl_category()) {
                // The SSL error says only that verification failed; the reason, such as an expired
                // certificate, is kept in the session's verify result.
                const long verifyResult = SSL_get_verify_result(ws_->next_layer().native_handle());
                if (ERR_GET_REASON(static_cast<unsigned long>(error.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED
                    && verifyResult != X509_V_OK)
                    return URLError(URLError::certificateFailure(verifyResult), url_);
                return URLError(Code::secureConnectionFailed, url_);
            }
        }
        // Asked before the category test below, which covers the same WebSocket errors but has no
        // detail to give.
        if (const std::optional<std::string> fault = handshakeFault(error))
            return URLError(Code::badServerResponse, url_, *fault);
        if (error.category() == beast::error_code(websocket::error::bad_http_version).category()
            || error.category() == beast::error_code(http::error::bad_version).category())
            return URLError(Code::badServerResponse, url_);
        return URLError(Code::unknown, url_, error.message());
    }

    // What was wrong with a handshake answer that was read whole (RFC 6455 section 4.1, the
    // client's checks of the server's answer); none for any other failure.
    std::optional<std::string> handshakeFault(beast::error_code error) const
    {
        // A status of 403 reads “its status is 403, not 101 Switching Protocols.”
        if (error == websocket::error::upgrade_declined)
            return "its status is " + std::to_string(response_.result_int()) + ", not 101 Switching Protocols.";
        if (error == websocket::error::bad_http_version)
            return "it isn’t HTTP/1.1.";
        if (error == websocket::error::no_connection)
            return "it has no Connection header.";
        if (error == websocket::error::no_connection_upgrade)
            return "its Connection header doesn’t say “upgrade”.";
        if (error == websocket::error::no_upgrade)
            return "it has no Upgrade header.";
        if (error == websocket::error::no_upgrade_websocket)
            return "its Upgrade header doesn’t say “websocket”.";
        if (error == websocket::error::no_sec_accept)
            return "it has no Sec-WebSocket-Accept header.";
        if (error == websocket::error::bad_sec_accept)
            return "its Sec-WebSocket-Accept header doesn’t match the key Vellumbry sent.";
        return std::nullopt;
    }

    // Only the I/O thread touches what follows.
    const Target target_;
    const std::string url_;
    const std::vector<Header> headers_;
    const std::chrono::milliseconds timeout_;
    const bool allowInsecure_;
    const std::shared_ptr<ClientCertificateProvider> certificates_;
    const Callbacks callbacks_;
    // What the handshake did about a client certificate; before tls_, which points to it.
    const std::shared_ptr<ClientCertificateExchange> certificateExchange_ = std::make_shared<ClientCertificateExchange>();
    // makeTLS() runs here as an initialiser and reads target_, allowInsecure_, certificates_ and
    // certificateExchange_, so all four must stay declared above it.
    net::ssl::context tls_ { makeTLS() };
    tcp::resolver resolver_;
    net::steady_timer closeDeadline_; // ends a closing handshake that takes too long
    // Declared after tls_, so that it is destroyed before the context it was made from.
    std::optional<websocket::stream<Next>> ws_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    std::deque<PendingWrite> writes_;
    // Set by a completed upgrade and not reset at the end, so whether the connection is still
    // usable also depends on the two flags below.
    bool open_ = false;
    bool closing_ = false;
    bool failed_ = false;

    net::ssl::context makeTLS()
    {
        net::ssl::context tls(net::ssl::context::tls_client);
        if constexpr (Secure) {
            // The setting is asked first; the host is looked at only when it says yes.
            if (allowInsecure_ && Hosts::isLocal(target_.host)) {
                // Accepts whatever certificate the server presents; reached only with the setting
                // on and a local host.
                tls.set_verify_mode(net::ssl::verify_none);
            } else {
                // The system's trusted roots must vouch for the chain, and the certificate must
                // also match the host; verify_peer alone would check only the chain.
                tls.set_default_verify_paths();
                tls.set_verify_mode(net::ssl::verify_peer);
                tls.set_verify_callback(net::ssl::host_name_verification(target_.host));
            }
            offerClientCertificates(
                tls.native_handle(), certificates_, target_.host, std::stoi(target_.port), certificateExchange_);
        }
        return tls;
    }
};

}  // namespace

// Nothing goes on the network until connect(). An empty `describe` falls back to the exception's
// own words.
WebSocketConnection::WebSocketConnection(PreparedRequest request, bool allowInsecure,
    std::shared_ptr<ClientCertificateProvider> certificates, DescribeError describe)
    : request_(std::move(request))
    , allowInsecure_(allowInsecure)
    , certificates_(std::move(certificates))
    , describe_(describe ? std::move(describe) : [](const std::exception& error) { return std::string(error.what()); })
{
}

// The thread has to end before the members go, since its callbacks use `this`. Joining may wait
// for the closing handshake, and the destructor must not run on the I/O thread, which can't join
// itself.
WebSocketConnection::~WebSocketConnection()
{
    close();
    if (thread_.joinable())
        thread_.join();
}

// Works once per object: a second call, or one after close(), does nothing. The first piece of
// work is posted before the thread starts, so it is waiting when run() begins.
void WebSocketConnection::connect()
{
    const std::lock_guard lock(mutex_);
    if (session_ || finished_)
        return;
    auto session = std::make_shared<Session>();
    using Callbacks = StreamOf<false>::Callbacks;
    const Callbacks callbacks { [this](WSEvent event) { events_.yield(std::move(event)); },
        [this](WSEvent event) { finish(std::move(event)); }, describe_ };
    const auto where = target(request_.url);
    if (!where) {
        // The error is posted instead of reported here because finish() locks mutex_, which is
        // held now. The reader still gets a final event, from the I/O thread.
        session_ = session;
        net::post(session->io, [this, url = request_.url] { finish(WSEvent(WSEvent::Kind::error,
            describe_(URLError(URLError::Code::unsupportedURL, url)))); });
    } else if (where->secure) {
        session->stream = std::make_shared<StreamOf<true>>(session->io, *where, request_, allowInsecure_, certificates_,
            StreamOf<true>::Callbacks { callbacks.yield, callbacks.finish, callbacks.describe });
    } else {
        session->stream
            = std::make_shared<StreamOf<false>>(session->io, *where, request_, allowInsecure_, certificates_, callbacks);
    }
    if (session->stream)
        net::post(session->io, [stream = session->stream] { stream->start(); });
    session_ = session;
    // The thread holds its own reference to the session; run() returns once finish() has released
    // keepRunning and the remaining work is done.
    thread_ = std::thread([session] { session->io.run(); });
}

void WebSocketConnection::sendText(const std::string& text) { send(text, false); }

void WebSocketConnection::sendData(const std::string& bytes) { send(bytes, true); }

// Blocks until the message is written or has failed, and rethrows the failure on the calling
// thread. Before connect(), or with a URL that can't be used, it returns without sending. It must
// not be called on the I/O thread, for instance from `describe`, as that thread would wait for
// itself.
void WebSocketConnection::send(const std::string& payload, bool binary)
{
    std::promise<std::exception_ptr> written;
    {
        const std::lock_guard lock(mutex_);
        if (!session_ || !session_->stream)
            return;
        if (finished_)
            throw URLError(URLError::Code::networkConnectionLost, request_.url);
        // Posted under the lock, before finish() can let the I/O thread run out of work.
        net::post(session_->io, [stream = session_->stream, payload, binary, &written] {
            // The reference to `written` stays valid because send() doesn't return before `done`
            // has set it.
            stream->write(payload, binary, [&written](std::exception_ptr error) { written.set_value(error); });
        });
    }
    // Waits without the lock, so finish() on the I/O thread and close() on another thread can take
    // it meanwhile.
    if (const auto error = written.get_future().get())
        std::rethrow_exception(error);
}

// Reports the end at once, without waiting for the server's answer; the closing handshake goes on
// in the background. On a finished connection it changes nothing, and before connect() it only
// keeps a later connect() from starting.
void WebSocketConnection::close()
{
    std::shared_ptr<Session> session;
    {
        const std::lock_guard lock(mutex_);
        session = session_;
        // Posted before finish() releases keepRunning; otherwise the I/O thread might end without
        // running it.
        if (session && session->stream && !finished_)
            net::post(session->io, [stream = session->stream] { stream->close(); });
    }
    finish(WSEvent(WSEvent::Kind::closed, "Closed (1000)"));
}

// Called by close() and, through the callbacks, by the I/O thread; finished_ lets only the first
// caller through, so the log gets a single final event.
void WebSocketConnection::finish(WSEvent event)
{
    {
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
        if (!session_)
            return;  // never connected: nothing to report
        // Work already posted still runs; after it the I/O thread ends.
        net::post(session_->io, [session = session_] { session->keepRunning.reset(); });
    }
    // The order matters, as the stream drops whatever arrives after its end.
    events_.yield(std::move(event));
    events_.finish();
}

}  // namespace vellumbry
