/*
 * Keeps the cancelled flag and the handlers under one mutex, so a handler is either stored before
 * the cancel that will run it or finds the flag set and runs at once.
 */
#include "base/Cancellation.h"

#include <utility>

namespace vellumbry {

CancelToken::CancelToken()
    : state_(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    std::map<HandlerID, std::function<void()>> handlers;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        // Taken out under the lock and run after it, so a handler may call back into the token
        // without deadlocking.
        handlers.swap(state_->handlers);
    }
    for (auto& [id, handler] : handlers)
        handler();
}

bool CancelToken::isCancelled() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancelToken::HandlerID CancelToken::onCancel(std::function<void()> handler) const
{
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const HandlerID id = state_->nextID++;
            state_->handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    // Stored handlers get ids from 1 up, so removing 0 later does nothing.
    return 0;
}

void CancelToken::removeHandler(HandlerID id) const
{
    const std::lock_guard lock(state_->mutex);
    state_->handlers.erase(id);
}

}  // namespace vellumbry
