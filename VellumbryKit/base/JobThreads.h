#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellumbry {

// A few threads that do parts of a walk (a subfolder, a folder's files) side by side with the
// thread that found them. A job handed over (`start`) is taken by a free thread, or, when its end
// is wanted before any thread took it, run by the thread that wants it (`finish`): nobody waits
// for a job nobody runs, only for one under way.
//
// Made and destroyed by one walk; `start` and `finish` may be called from any thread, the jobs
// themselves included.
class JobThreads {
public:
    class Job;

    // Up to `threads` threads, started as the first jobs come; at most `pending` jobs wait
    // untaken at once (each may hold a folder open), and beyond that start() declines.
    JobThreads(unsigned threads, std::size_t pending);
    // Stops the threads once each has ended the job it runs; jobs nobody took stay unrun.
    ~JobThreads();
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;

    // A job that runs `work`, or nothing when `pending` jobs already wait: then the caller does
    // the work itself. `work` must own or outlive what it touches: it may run after its caller
    // has gone on.
    std::shared_ptr<Job> start(std::function<void()> work);
    // Returns once the job has run: here, when no thread has taken it yet. Rethrows what it threw.
    void finish(Job& job);

    // Threads for this machine: up to four, so a walk leaves cores to the rest.
    static unsigned defaultThreads();

private:
    void serve();
    void run(Job& job);

    const unsigned threadLimit_;
    const std::size_t pendingLimit_;

    // Guards everything below it, and the state of every job. Threads wait on `queued_` for a
    // job or the stop; finish() waits on `ended_` for a job another thread runs.
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable ended_;
    std::deque<std::shared_ptr<Job>> queue_;  // in the order started; a job finish() ran is skipped
    std::size_t pending_ = 0;  // jobs started and not yet taken
    std::size_t idle_ = 0;  // threads waiting for a job
    bool stopping_ = false;

    std::vector<std::thread> threads_;  // each runs serve() until stopping_
};

class JobThreads::Job {
public:
    explicit Job(std::function<void()> work) : work_(std::move(work)) { }

private:
    friend class JobThreads;
    // All guarded by the owning JobThreads' mutex, except `work_`, which only the thread
    // that took the job touches.
    std::function<void()> work_;
    bool taken_ = false;
    bool done_ = false;
    std::exception_ptr error_;
};

}  // namespace vellumbry
