#include "tools/burst/BurstProgress.h"

namespace vellumbry::app {

BurstProgress::BurstProgress(std::shared_ptr<Mailbox> mailbox, std::function<void(int)> show)
    : mailbox_(std::move(mailbox))
    , show_(std::move(show))
{
}

void BurstProgress::report(int finished)
{
    int seen = latest_.load();
    while (finished > seen && !latest_.compare_exchange_weak(seen, finished)) { }
    if (!posted_.exchange(true))
        mailbox_->post([self = shared_from_this()] { self->deliver(); });
}

void BurstProgress::deliver()
{
    // Cleared before the count is read: a report after this point posts again, so its count is
    // never left behind.
    posted_.store(false);
    show_(latest_.load());
}

}  // namespace vellumbry::app
