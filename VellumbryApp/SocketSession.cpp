/*
 * Runs WebSocket connections off the main thread and folds their events into one status and one
 * log. connect() starts a listener thread that posts each event as a queued receive() and the end
 * of the stream as a queued streamEnded(), so worker threads never touch the session's state
 * themselves. Each call carries its connection's address, which is compared with latest_.
 */
#include "SocketSession.h"

#include <QMetaObject>

namespace vellumbry::app {

SocketSession::SocketSession(QObject* parent) : QObject(parent) { }

SocketSession::~SocketSession()
{
    // Every connection is closed before the first join, since a listener thread returns only when
    // its event stream ends.
    for (const auto& connection : connections_)
        connection->close();
    for (std::thread& thread : threads_)
        thread.join();
}

void SocketSession::connect(
    PreparedRequest request, bool allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates)
{
    if (connection_)
        close();
    status_ = Status::connecting;
    error_.reset();
    connection_ = std::make_shared<WebSocketConnection>(std::move(request), allowInsecure, std::move(certificates));
    // Keeping the connection alive also keeps its address from being reused, so a late event can't
    // match latest_ by chance.
    connections_.push_back(connection_);
    latest_ = connection_.get();
    threads_.emplace_back([this, connection = connection_] {
        const WebSocketConnection* from = connection.get();
        while (auto event = connection->events().next())
            QMetaObject::invokeMethod(this, [this, from, event = *event] { receive(event, from); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this, from] { streamEnded(from); }, Qt::QueuedConnection);
    });
    connection_->connect();
    emit changed();
}

void SocketSession::send(const std::string& text)
{
    if (!connection_ || status_ != Status::open)
        return;
    threads_.emplace_back([this, connection = connection_, text] {
        try {
            connection->sendText(text);
        } catch (const std::exception& failure) {
            // The message is copied, as the exception is gone by the time the queued call runs.
            QMetaObject::invokeMethod(
                this, [this, message = std::string(failure.what())] { sendFailed(message); }, Qt::QueuedConnection);
        }
    });
}

void SocketSession::clearEvents()
{
    events_.clear();
    emit changed();
}

void SocketSession::close()
{
    if (!connection_)
        return;
    // status_ is left alone here; the closing event or the end of the stream sets it to closed.
    connection_->close();
    connection_.reset();
}

void SocketSession::receive(WSEvent event, const WebSocketConnection* from)
{
    if (from != latest_) {
        events_.push_back(std::move(event));
        emit changed();
        return;
    }
    switch (event.kind) {
    case WSEvent::Kind::connected:
        status_ = Status::open;
        break;
    case WSEvent::Kind::closed:
        status_ = Status::closed;
        break;
    case WSEvent::Kind::error:
        status_ = Status::closed;
        error_ = event.text;
        break;
    case WSEvent::Kind::sent:
    case WSEvent::Kind::received:
        break;
    }
    events_.push_back(std::move(event));
    emit changed();
}

void SocketSession::streamEnded(const WebSocketConnection* from)
{
    // Changes nothing after a closed or error event; it matters when the stream ends without
    // either.
    if (from != latest_ || status_ == Status::closed)
        return;
    status_ = Status::closed;
    emit changed();
}

void SocketSession::sendFailed(const std::string& message)
{
    error_ = message;
    emit changed();
}

}  // namespace vellumbry::app
