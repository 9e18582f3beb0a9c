#include "tools/burst/BurstProgress.h"

#include <QTimer>

namespace vellumbry::app {

BurstProgress::BurstProgress(std::shared_ptr<Mailbox> mailbox, QObject* receiver, std::function<void(int)> show)
    : mailbox_(std::move(mailbox))
    , receiver_(receiver)
    , show_(std::move(show))
{
}

void BurstProgress::report(int finished)
{
    int seen = latest_.load();
    while (finished > seen && !latest_.compare_exchange_weak(seen, finished)) { }
    if (!busy_.exchange(true))
        mailbox_->post([self = shared_from_this()] { self->deliver(); });
}

void BurstProgress::deliver()
{
    shown_ = latest_.load();
    show_(shown_);
    if (receiver_)
        QTimer::singleShot(pause, receiver_.data(), [self = shared_from_this()] { self->resume(); });
}

void BurstProgress::resume()
{
    // Cleared before the count is read: a report after this point posts again, so its count is
    // never left behind.
    busy_.store(false);
    if (latest_.load() != shown_ && !busy_.exchange(true))
        deliver();
}

} // namespace vellumbry::app
