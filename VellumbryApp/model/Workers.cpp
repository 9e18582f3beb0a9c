/*
 * Gives each job a thread and a flag that says when it is over. Threads are joined outside the
 * lock, so a running job can still call start().
 */
#include "Workers.h"

#include <utility>

namespace vellumbry::app {

Workers::~Workers()
{
    // Repeats until a round finds no threads, since a job being joined may have started another.
    for (;;) {
        std::vector<Worker> all;
        {
            const std::lock_guard lock(mutex_);
            all = std::exchange(workers_, {});
        }
        if (all.empty())
            return;
        for (Worker& worker : all)
            worker.thread.join();
    }
}

void Workers::start(std::function<void()> job)
{
    std::vector<Worker> finished;
    {
        const std::lock_guard lock(mutex_);
        for (auto worker = workers_.begin(); worker != workers_.end();) {
            // A job that calls start() has not set its own flag yet, so it never joins itself.
            if (worker->done->load()) {
                finished.push_back(std::move(*worker));
                worker = workers_.erase(worker);
            } else {
                ++worker;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({ std::thread([job = std::move(job), done]() mutable {
            job();
            // What the job holds goes before it counts as finished.
            job = nullptr;
            done->store(true);
        }),
            done });
    }
    for (Worker& worker : finished)
        worker.thread.join();
}

}  // namespace vellumbry::app
