#pragma once

#include "base/Cancellation.h"
#include "pipeline/ScriptsAtExit.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vellumbry {

// The one-shot hand-off between a script thread and the caller that waits for it. Whichever
// comes first decides what the caller gets: the thread's result, or nothing when the caller's
// wait is cancelled. Later deliveries are dropped. Shared by the waiting caller, its
// cancellation handler and the script thread; freed when the last of them lets go.
template <typename T> class Handoff {
public:
    // Delivers the work's result (from the thread) or nothing (from a cancellation). Only the
    // first delivery counts.
    void finish(std::optional<T> value)
    {
        {
            const std::lock_guard guard(lock_);
            if (finished_)
                return;
            finished_ = true;
            value_ = std::move(value);
        }
        delivered_.notify_all();
    }

    // Blocks until the first delivery and returns it.
    std::optional<T> wait()
    {
        std::unique_lock guard(lock_);
        delivered_.wait(guard, [this] { return finished_; });
        return std::move(value_);
    }

private:
    std::mutex lock_; // guards finished_ and value_
    std::condition_variable delivered_; // signalled once, when finished_ becomes true
    bool finished_ = false; // set once, never cleared
    std::optional<T> value_; // the first delivery, taken by wait()
};

namespace scriptthread {

// Script threads get 8 MiB of stack: the JavaScript engine's recursion limit follows the
// thread's stack, and scripts (deep JSON, recursive checks) need more than the default.
inline constexpr std::size_t stackSize = 0x800000;

// Starts `body` on a new detached script thread with the script stack. The thread owns the
// body and everything it captured (its own copies of the phase's input and state) and shares
// nothing with its starter but the hand-off; nobody joins or stops it, it ends when the body
// returns. False when the system refused the thread; `body` has then not run.
bool start(std::function<void()> body);

} // namespace scriptthread

// Script threads kept for the next phase. A new thread's first script pays for the engine's
// per-thread set-up (about as much as the script itself), so a thread whose work is over waits a
// while for more instead of ending. Each thread still runs one phase at a time, with the script
// stack, and a thread whose work never ends is simply never reused. Held by a runner; its idle
// threads end when it goes away.
class ScriptThreads {
public:
    static constexpr std::size_t idleLimit = 2;
    static constexpr std::chrono::seconds idleTime { 30 };

    ScriptThreads();
    ~ScriptThreads();
    ScriptThreads(const ScriptThreads&) = delete;
    ScriptThreads& operator=(const ScriptThreads&) = delete;

    // Runs `body` on an idle thread, or on a new one (`scriptthread::start`) when none waits.
    // False when the system refused a new thread; `body` has then not run.
    bool start(std::function<void()> body);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Runs `work` on a new script thread of its own and waits for its result. Returns nothing only
// when `cancel` fires before the result is delivered; the caller then resumes at once and the
// thread runs on until the work returns, its result dropped. Nothing ever stops the thread, so
// a script that never ends keeps it.
//
// When the system refuses a new thread the work runs on the calling thread instead: the send
// still gets its result, only without the escape from a script that never ends.
//
// With `threads`, an idle script thread of that set is used when one waits.
template <typename T>
std::optional<T> onThread(std::function<T()> work, const CancelToken& cancel, ScriptThreads* threads = nullptr)
{
    auto handoff = std::make_shared<Handoff<T>>();
    auto shared = std::make_shared<std::function<T()>>(std::move(work));
    const auto handler = cancel.onCancel([handoff] { handoff->finish(std::nullopt); });
    // Started even when the wait is already cancelled: the work runs and its result is dropped.
    std::function<void()> body = [handoff, shared] { handoff->finish((*shared)()); };
    const auto ownThread = [body]() mutable {
        const ScriptsAtExit::Phase phase;
        body();
        body = nullptr; // within the phase: what the work holds goes with it
    };
    if (!(threads ? threads->start(std::move(body)) : scriptthread::start(ownThread)))
        handoff->finish((*shared)());
    std::optional<T> result = handoff->wait();
    cancel.removeHandler(handler);
    return result;
}

} // namespace vellumbry
