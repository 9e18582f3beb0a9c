#include "pipeline/ScriptThread.h"

#include "pipeline/ScriptsAtExit.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vellumbry::scriptthread {

namespace {

void* run(void* argument)
{
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

bool start(std::function<void()> body)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const bool configured = pthread_attr_setstacksize(&attributes, stackSize) == 0
        && pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = configured && pthread_create(&thread, &attributes, run, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        owned.release(); // the thread owns it now
    return started;
}

} // namespace vellumbry::scriptthread

namespace vellumbry {

// One idle thread waiting for its next phase.
struct ParkedThread {
    std::function<void()> work; // set once by the starter that takes this thread
    bool taken = false;
    std::condition_variable wake; // signalled when taken, or when the set closes
};

struct ScriptThreads::Shared {
    // Guards idle and closing, and every parked thread's fields. Held only to park, to take a
    // thread or to close, never while work runs.
    std::mutex lock;
    std::vector<ParkedThread*> idle; // each lives on its waiting thread's stack
    bool closing = false;
};

namespace {

// A thread's life: its first work, then as long as it is wanted, one more work at a time.
void serve(const std::shared_ptr<ScriptThreads::Shared>& shared, std::function<void()> work)
{
    for (;;) {
        {
            const ScriptsAtExit::Phase phase;
            work();
            work = nullptr; // what the work captured goes now, not when the next phase arrives
        }
        ParkedThread parked;
        std::unique_lock guard(shared->lock);
        if (shared->closing || shared->idle.size() >= ScriptThreads::idleLimit)
            return;
        shared->idle.push_back(&parked);
        parked.wake.wait_for(guard, ScriptThreads::idleTime, [&] { return parked.taken || shared->closing; });
        if (!parked.taken) {
            std::erase(shared->idle, &parked);
            return;
        }
        work = std::move(parked.work);
    }
}

} // namespace

ScriptThreads::ScriptThreads()
    : shared_(std::make_shared<Shared>())
{
}

ScriptThreads::~ScriptThreads()
{
    const std::lock_guard guard(shared_->lock);
    shared_->closing = true;
    for (ParkedThread* parked : shared_->idle)
        parked->wake.notify_one();
}

bool ScriptThreads::start(std::function<void()> body)
{
    {
        const std::lock_guard guard(shared_->lock);
        if (!shared_->idle.empty()) {
            ParkedThread* parked = shared_->idle.back();
            shared_->idle.pop_back();
            parked->work = std::move(body);
            parked->taken = true;
            parked->wake.notify_one();
            return true;
        }
    }
    return scriptthread::start([shared = shared_, body = std::move(body)]() mutable { serve(shared, std::move(body)); });
}

} // namespace vellumbry
