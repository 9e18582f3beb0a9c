/*
 * Runs a WebSocket connection for the main thread with two kinds of worker job. A reader per
 * connection takes events from its stream and posts them through the mailbox to receive(), which
 * updates the status and the log. A single writer, started by the first send(), takes messages
 * from the outbox. The jobs share ownership of the mailbox, outbox and connection, and use the
 * session itself only inside what they post.
 */
#include "SocketSession.h"

#include "pipeline/SendFailure.h"

#include <QCoreApplication>

namespace vellumbry::app {

// workers_ may refer to the pool in ownWorkers_, so that member must stay declared before it.
SocketSession::SocketSession(Workers* workers, QObject* parent)
    : QObject(parent),
      ownWorkers_(workers ? nullptr : std::make_unique<Workers>()),
      workers_(workers ? *workers : *ownWorkers_)
{
}

SocketSession::~SocketSession()
{
    // Closed before the queued events are removed: in the other order a worker could post between
    // the two steps.
    mailbox_->close();
    QCoreApplication::removePostedEvents(this);
    {
        const std::lock_guard lock(outbox_->mutex);
        // Set under the mutex the writer holds while it tests the flag, so the wake-up cannot fall
        // between its test and its wait.
        outbox_->stopped = true;
        outbox_->messages.clear();
    }
    outbox_->changed.notify_all();
    // Ends the reader's stream at once, and a write under way.
    if (connection_)
        connection_->close();
}

void SocketSession::setError(std::optional<std::string> error)
{
    if (error == error_)
        return;
    error_ = std::move(error);
    emit changed();
}

void SocketSession::connect(
    PreparedRequest request, bool allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates)
{
    close();
    status_ = Status::connecting;
    error_.reset();
    // Read before the request is moved into the connection.
    url_ = request.url;
    const auto describe = [](const std::exception& failure) { return SendFailure::message(failure); };
    connection_ = std::make_shared<WebSocketConnection>(
        std::move(request), allowInsecure, std::move(certificates), describe);
    // After a second connect the latest number is 2, so a late closing event from connection 1 is
    // logged but leaves the status at connecting.
    const std::uint64_t number = ++latest_;
    // The reader: ends with the connection's event stream, which its final event closes.
    workers_.start([mailbox = mailbox_, connection = connection_, number, this] {
        while (auto event = connection->events().next())
            mailbox->post([this, number, event = std::move(*event)]() mutable { receive(std::move(event), number); });
        // Posted after the last event, for a stream that ends without a closed or error event.
        mailbox->post([this, number] { streamEnded(number); });
    });
    connection_->connect();
    emit changed();
}

void SocketSession::send(const std::string& text)
{
    // Both tests count: after close() the connection is gone while the status stays open until the
    // closing event arrives.
    if (!connection_ || status_ != Status::open)
        return;
    bool startWriter = false;
    {
        const std::lock_guard lock(outbox_->mutex);
        // The message keeps its own connection, so one queued before a reconnect never goes out on
        // the new one.
        outbox_->messages.emplace_back(connection_, text);
        // False only on the first send; the flag is never reset, so one writer serves the whole
        // session.
        startWriter = !std::exchange(outbox_->writing, true);
    }
    outbox_->changed.notify_one();
    if (!startWriter)
        return;
    // The writer: one message at a time, until the session goes away.
    workers_.start([outbox = outbox_, mailbox = mailbox_, this] {
        std::unique_lock lock(outbox->mutex);
        for (;;) {
            outbox->changed.wait(lock, [&] { return outbox->stopped || !outbox->messages.empty(); });
            if (outbox->stopped)
                return;
            auto [connection, message] = std::move(outbox->messages.front());
            outbox->messages.pop_front();
            // Unlocked while sending, so that send() on the main thread does not wait for the
            // network.
            lock.unlock();
            try {
                connection->sendText(message);
            } catch (const std::exception& failure) {
                mailbox->post([this, text = SendFailure::message(failure)] { sendFailed(text); });
            }
            // The connection may be the last reference: it goes here, not under the lock.
            connection.reset();
            lock.lock();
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
    connection_->close();
    connection_.reset();
}

void SocketSession::receive(WSEvent event, std::uint64_t from)
{
    if (from == latest_) {
        switch (event.kind) {
        case WSEvent::Kind::connected:
            status_ = Status::open;
            break;
        case WSEvent::Kind::closed:
            status_ = Status::closed;
            break;
        case WSEvent::Kind::error:
            status_ = Status::closed;
            // Copied here because the event is moved into the log below.
            error_ = event.text;
            break;
        case WSEvent::Kind::sent:
        case WSEvent::Kind::received:
            break;
        }
    }
    events_.push_back(std::move(event));
    emit changed();
}

void SocketSession::streamEnded(std::uint64_t from)
{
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
