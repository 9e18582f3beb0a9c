#pragma once

#include "Mailbox.h"
#include "Workers.h"

#include "building/PreparedRequest.h"
#include "transport/ClientCertificateProvider.h"
#include "transport/WSEvent.h"
#include "transport/WebSocketConnection.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// One WebSocket request's connection, its status and its log. Each connection's events are
// read on one worker thread and handed to the main thread one at a time, in order; messages go
// out in the order they were sent, through one writer thread per session. Main thread only.
class SocketSession : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, connecting, open, closed };

    // The session's reader and writer run in `workers` (which must outlive the session), or in
    // a pool of its own without one. The app passes its pool, so that dropping a session never
    // waits for a closing handshake.
    explicit SocketSession(Workers* workers = nullptr, QObject* parent = nullptr);
    // Closes the connection; its threads end on their own.
    ~SocketSession() override;

    Status status() const { return status_; }
    const std::vector<WSEvent>& events() const { return events_; }
    const std::optional<std::string>& error() const { return error_; }
    // The address of the latest connection, as it was sent; empty before the first.
    const std::string& url() const { return url_; }
    // A request that could not be prepared reports here.
    void setError(std::optional<std::string> error);
    bool hasConnection() const { return connection_ != nullptr; }

    // Closes a current connection (its closing event still reaches the log) and opens a new one.
    void connect(PreparedRequest request, bool allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates);
    // Sends one text message on the open connection; dropped silently unless open.
    void send(const std::string& text);
    void clearEvents();
    // Closes the connection from this side; its closing event follows through the log.
    void close();

signals:
    void changed();

private:
    // Messages waiting for the writer thread.
    struct Outbox {
        std::mutex mutex;  // guards every field below
        std::condition_variable changed;
        std::deque<std::pair<std::shared_ptr<WebSocketConnection>, std::string>> messages;
        bool writing = false;  // the writer thread runs
        bool stopped = false;  // the session is gone: the writer ends, what waits is dropped
    };

    void receive(WSEvent event, std::uint64_t from);
    void streamEnded(std::uint64_t from);
    void sendFailed(const std::string& message);

    const std::unique_ptr<Workers> ownWorkers_;  // first: its threads end after everything else
    Workers& workers_;
    const std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>(this);
    const std::shared_ptr<Outbox> outbox_ = std::make_shared<Outbox>();
    Status status_ = Status::idle;
    std::vector<WSEvent> events_;
    std::optional<std::string> error_;
    std::string url_;
    std::shared_ptr<WebSocketConnection> connection_;
    // The number of the latest connect, also after close(): only its connection's events move
    // the status; an earlier one's final events still reach the log.
    std::uint64_t latest_ = 0;
};

}  // namespace vellumbry::app
