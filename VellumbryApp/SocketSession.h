#pragma once

#include "building/PreparedRequest.h"
#include "transport/ClientCertificateProvider.h"
#include "transport/WSEvent.h"
#include "transport/WebSocketConnection.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellumbry::app {

// One WebSocket request's connection, its status and its log. The connection's events are read
// on a thread of its own and handed to the main thread one at a time, in order.
class SocketSession : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, connecting, open, closed };

    explicit SocketSession(QObject* parent = nullptr);
    // Closes the connection and waits for the threads that read it and send on it.
    ~SocketSession() override;

    Status status() const { return status_; }
    const std::vector<WSEvent>& events() const { return events_; }
    const std::optional<std::string>& error() const { return error_; }
    bool hasConnection() const { return connection_ != nullptr; }

    // Closes a current connection (its closing event still reaches the log) and opens a new one.
    void connect(PreparedRequest request, bool allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates);
    // Sends on the open connection; dropped silently unless open.
    void send(const std::string& text);
    void clearEvents();
    // Closes the connection from this side; its closing event follows through the log.
    void close();

signals:
    void changed();

private:
    void receive(WSEvent event, const WebSocketConnection* from);
    void streamEnded(const WebSocketConnection* from);
    void sendFailed(const std::string& message);

    Status status_ = Status::idle;
    std::vector<WSEvent> events_;
    std::optional<std::string> error_;
    std::shared_ptr<WebSocketConnection> connection_;
    // The connection of the latest connect, also after close(): only its events move the status;
    // an earlier one's final events still reach the log.
    const WebSocketConnection* latest_ = nullptr;
    // Listener and sender threads; each holds its connection, posts back to this object, and is
    // joined in the destructor, so none outlives the session. Touched on the main thread only.
    std::vector<std::thread> threads_;
    // Every connection ever opened, kept until the threads that use them are joined.
    std::vector<std::shared_ptr<WebSocketConnection>> connections_;
};

}  // namespace vellumbry::app
