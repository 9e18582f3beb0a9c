/*
 * Maps each handle to its running QTimer; firing and cancelling both remove the entry, so a handle
 * is settled once.
 */
#include "QtTimers.h"

#include <QTimer>

namespace vellumbry::app {

QtTimers::QtTimers() = default;

QtTimers::~QtTimers()
{
    for (auto& [handle, timer] : pending_)
        delete timer;
}

Timers::Handle QtTimers::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    const Handle handle = next_++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, action = std::move(action)] {
        auto found = pending_.find(handle);
        if (found == pending_.end())
            return;
        // deleteLater, because this timer is still emitting and its connection holds the running
        // lambda. The entry goes before the action runs, so cancelling this handle from within
        // does nothing.
        found->second->deleteLater();
        pending_.erase(found);
        action();
    });
    pending_[handle] = timer;
    timer->start(delay);
    return handle;
}

void QtTimers::cancel(Handle handle)
{
    auto found = pending_.find(handle);
    if (found == pending_.end())
        return;
    found->second->stop();
    found->second->deleteLater();
    pending_.erase(found);
}

}  // namespace vellumbry::app
