#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vellumbry {

// The work was stopped because its caller cancelled it.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("Cancelled.") { }
};

// A caller's way to stop work it started on another thread. Copies share one state: cancelling
// any copy cancels them all. Cancelling twice is the same as once.
class CancelToken {
public:
    using HandlerID = std::uint64_t;

    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Runs the handler once, on the cancelling thread, when the token is cancelled; at once on
    // this thread when it already is. Handlers run outside the token's lock.
    HandlerID onCancel(std::function<void()> handler) const;
    // After this returns the handler will not start; one already running may still finish.
    void removeHandler(HandlerID id) const;

private:
    struct State {
        std::mutex mutex;  // guards every field below
        bool cancelled = false;
        HandlerID nextID = 1;
        std::map<HandlerID, std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vellumbry
