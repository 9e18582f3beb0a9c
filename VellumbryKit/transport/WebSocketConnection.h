#pragma once

#include "building/PreparedRequest.h"
#include "transport/ClientCertificateProvider.h"
#include "transport/WSEvent.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vellumbry {

// One WebSocket connection (ws or wss) opened from a prepared request: only its URL, headers
// and time-out count. Everything that happens comes out of `events()`: connected, sent,
// received, then exactly one final event (closed or error), after which the stream ends.
// Server certificates are verified (peer, host name, SNI) except on local hosts while
// `allowInsecure` is set; a client certificate comes from the provider when the server asks.
//
// Threads: connect() starts the connection's own I/O thread, which runs every network step
// and yields the events; send() and close() may come from any thread. A connection is opened
// once and never reused.
class WebSocketConnection {
public:
    // The largest message read; a larger one, like a frame that announces an absurd size or a
    // text frame or close reason that isn't UTF-8, fails the connection at once with an error
    // event (RFC 6455 section 7.1.7). Every close, from either side or after a failure, ends
    // within the time-out (five seconds at most).
    static constexpr std::size_t maxMessageSize = std::size_t { 16 } * 1024 * 1024;

    // Words a failure for the user (the send pipeline's wording of transport errors).
    using DescribeError = std::function<std::string(const std::exception&)>;

    WebSocketConnection(PreparedRequest request, bool allowInsecure,
        std::shared_ptr<ClientCertificateProvider> certificates = nullptr, DescribeError describe = {});
    // Closes the connection when still open and waits for its thread.
    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    WSEventStream& events() { return events_; }

    // Opens the connection; "connected" follows once the handshake is done. Call once.
    void connect();
    // Each sends one frame and blocks until it is written; a failure is thrown (URLError) and
    // produces no event. Before connect() nothing happens.
    void sendText(const std::string& text);
    void sendData(const std::string& bytes);
    // Closes from this side with code 1000: "Closed (1000)" is the final event.
    void close();

    class Session;

private:
    void send(const std::string& payload, bool binary);
    void finish(WSEvent event);

    const PreparedRequest request_;
    const bool allowInsecure_;
    const std::shared_ptr<ClientCertificateProvider> certificates_;
    const DescribeError describe_;
    WSEventStream events_;

    std::mutex mutex_;  // guards session_ and finished_
    std::shared_ptr<Session> session_;  // set by connect()
    bool finished_ = false;  // the final event was delivered
    // The I/O thread: runs the session's network work from connect() until it has none left.
    std::thread thread_;
};

}  // namespace vellumbry
