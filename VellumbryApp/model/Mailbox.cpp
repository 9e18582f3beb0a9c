/*
 * Posting and closing take the same lock, so a post either queues its action before the receiver
 * is cleared or returns false.
 */
#include "Mailbox.h"

#include <QMetaObject>

namespace vellumbry::app {

bool Mailbox::post(std::function<void()> action) const
{
    const std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    QMetaObject::invokeMethod(receiver_, std::move(action), Qt::QueuedConnection);
    return true;
}

void Mailbox::close()
{
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

}  // namespace vellumbry::app
