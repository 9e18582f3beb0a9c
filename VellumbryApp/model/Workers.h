#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumbry::app {

// Threads for blocking work that the main thread must not wait on: reading a connection,
// a network call, closing a local server. Every job gets a thread of its own; finished threads
// are joined when the next job starts, and all of them when the pool goes away, so no job
// outlives its owner. Whoever destroys the pool first makes its jobs end (cancel, close); a job
// may start another one, also while the pool is going away.
class Workers {
public:
    Workers() = default;
    // Waits for every job, and for the jobs they start meanwhile.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts the job on a new thread. Any thread may call it.
    void start(std::function<void()> job);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;  // set by the thread as its last step
    };

    std::mutex mutex_;  // guards workers_
    std::vector<Worker> workers_;
};

}  // namespace vellumbry::app
