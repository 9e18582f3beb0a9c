#include "base/JobThreads.h"

#include <algorithm>
#include <system_error>

namespace vellumbry {

JobThreads::JobThreads(unsigned threads, std::size_t pending)
    : threadLimit_(threads)
    , pendingLimit_(pending)
{
}

JobThreads::~JobThreads()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

unsigned JobThreads::defaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

std::shared_ptr<JobThreads::Job> JobThreads::start(std::function<void()> work)
{
    std::unique_lock lock(mutex_);
    if (pending_ >= pendingLimit_ || threadLimit_ == 0)
        return nullptr;
    auto job = std::make_shared<Job>(std::move(work));
    queue_.push_back(job);
    ++pending_;
    if (pending_ > idle_ && threads_.size() < threadLimit_) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            // No thread to be had: whoever finishes the job runs it.
        }
    }
    lock.unlock();
    queued_.notify_one();
    return job;
}

void JobThreads::finish(Job& job)
{
    std::unique_lock lock(mutex_);
    if (!job.taken_) {
        job.taken_ = true;
        --pending_;
        lock.unlock();
        run(job);
        lock.lock();
    } else {
        ended_.wait(lock, [&job] { return job.done_; });
    }
    if (job.error_)
        std::rethrow_exception(job.error_);
}

// Runs a job taken under the lock, which is not held here.
void JobThreads::run(Job& job)
{
    std::exception_ptr error;
    try {
        job.work_();
    } catch (...) {
        error = std::current_exception();  // rethrown by finish(), to the walk that wants the job
    }
    // What the work holds (a folder open) goes now, not when the last handle does.
    job.work_ = nullptr;
    {
        const std::lock_guard lock(mutex_);
        job.error_ = error;
        job.done_ = true;
    }
    ended_.notify_all();
}

void JobThreads::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_)
            return;
        const std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        if (job->taken_)
            continue;
        job->taken_ = true;
        --pending_;
        lock.unlock();
        run(*job);
        lock.lock();
    }
}

}  // namespace vellumbry
