#include "base/JobThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace vellumbry {
namespace {

// Holds the pool's one thread in a job until released, so that what comes next waits untaken.
struct BusyThread {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_ptr<JobThreads::Job> job;

    explicit BusyThread(JobThreads& threads)
    {
        job = threads.start([this, released = release.get_future().share()] {
            started.set_value();
            released.wait();
        });
        started.get_future().wait();
    }
};

TEST(JobThreads, AJobNoThreadTookRunsWhereItsEndIsWanted)
{
    JobThreads threads(1, 4);
    BusyThread busy(threads);
    std::thread::id ranOn;
    const auto waiting = threads.start([&ranOn] { ranOn = std::this_thread::get_id(); });
    ASSERT_TRUE(waiting);
    threads.finish(*waiting);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // The busy job is under way: finish() waits for it rather than running it again.
    std::atomic<bool> finished = false;
    std::thread waiter([&] {
        threads.finish(*busy.job);
        finished = true;
    });
    busy.release.set_value();
    waiter.join();
    EXPECT_TRUE(finished);
}

TEST(JobThreads, BeyondTheWaitingLimitTheCallerDoesTheWorkItself)
{
    JobThreads threads(1, 2);
    BusyThread busy(threads);
    const auto first = threads.start([] { });
    const auto second = threads.start([] { });
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(threads.start([] { }));
    threads.finish(*first);  // one waits no more: there is room again
    const auto third = threads.start([] { });
    EXPECT_TRUE(third);
    busy.release.set_value();
    threads.finish(*second);
    threads.finish(*third);
    threads.finish(*busy.job);
}

TEST(JobThreads, WhatAJobThrewReachesTheWalkThatWantsIt)
{
    JobThreads threads(2, 4);
    const auto failing = threads.start([] { throw std::runtime_error("unreadable"); });
    ASSERT_TRUE(failing);
    EXPECT_THROW(threads.finish(*failing), std::runtime_error);
    const auto fine = threads.start([] { });
    ASSERT_TRUE(fine);
    EXPECT_NO_THROW(threads.finish(*fine));
}

}  // namespace
}  // namespace vellumbry
