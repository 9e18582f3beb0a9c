/*
 * Checks how work is handed to another thread while the caller waits for its result or for a
 * cancellation. onThread returns the work's value, or an empty optional when the wait was
 * cancelled first; the work itself is not stopped by that. ScriptThreads lets later calls take
 * over idle threads, and Handoff settles which of result and cancellation counts.
 */
#include "pipeline/ScriptThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <pthread.h>
#include <set>
#include <thread>

namespace vellumbry {
namespace {

// Asks the running thread for its real attributes, so it has to be called inside the work being
// measured. pthread_getattr_np is an extension of the platform's thread library, and the
// attributes it fills must be destroyed afterwards.
std::size_t currentStackSize()
{
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ScriptThread, RunsTheWorkOnItsOwnThreadWithAnEightMebibyteStack)
{
    const auto caller = std::this_thread::get_id();
    const std::optional<std::pair<bool, std::size_t>> result = onThread<std::pair<bool, std::size_t>>(
        [caller] {
            return std::pair { std::this_thread::get_id() != caller, currentStackSize() };
        },
        CancelToken());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->first);
    // 8 << 20 is 8,388,608 bytes. The test asks for at least that much, since the system may give
    // more.
    EXPECT_GE(result->second, std::size_t { 8 } << 20);
}

TEST(ScriptThread, AlreadyCancelledWaitReturnsNothingYetTheWorkStillRuns)
{
    CancelToken token;
    token.cancel();
    // The work reports through this promise because its return value is dropped once the wait is
    // cancelled.
    std::promise<void> ran;
    const std::optional<int> result = onThread<int>(
        [&ran] {
            ran.set_value();
            return 1;
        },
        token);
    EXPECT_FALSE(result);
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// The caller is released while the work is still busy; the work ends later and its result is
// dropped without harm.
TEST(ScriptThread, CancellingAWaitLeavesTheThreadRunning)
{
    CancelToken token;
    // The promises are shared because the work may still use them after the wait has ended.
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::thread canceller([token] { token.cancel(); });
    const std::optional<int> result = onThread<int>(
        [released, finished] {
            released.wait();
            finished->set_value();
            return 2;
        },
        token);
    canceller.join();
    EXPECT_FALSE(result);
    // Comes only after onThread has returned. Were the cancellation not to free the caller, the
    // work would wait for this release and the test would hang.
    release->set_value();
    EXPECT_EQ(finished->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(ScriptThread, CancellationAfterTheResultIsIgnored)
{
    CancelToken token;
    const std::optional<int> result = onThread<int>([] { return 3; }, token);
    token.cancel();
    EXPECT_EQ(result, 3);
}

// A finished phase's thread takes the next phase, with the script stack; a thread still busy
// with abandoned work is not handed another one.
TEST(ScriptThreads, AnIdleThreadTakesTheNextPhaseAndABusyOneNever)
{
    ScriptThreads threads;
    const auto threadOfPhase = [&threads](const CancelToken& cancel = CancelToken()) {
        return onThread<std::thread::id>([] { return std::this_thread::get_id(); }, cancel, &threads);
    };
    // A thread parks a moment after it has handed its result over, so the next phase may still
    // find none idle; soon one finds a thread an earlier phase used.
    std::set<std::thread::id> seen;
    bool reused = false;
    for (int phase = 0; phase < 100 && !reused; ++phase) {
        // insert() reports false when the id was already in the set, which means that an earlier
        // phase ran on the same thread.
        reused = !seen.insert(*threadOfPhase()).second;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(reused);
    EXPECT_GE(*onThread<std::size_t>(currentStackSize, CancelToken(), &threads), std::size_t { 8 } << 20);

    CancelToken cancel;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<std::thread::id> busy;
    std::thread canceller([cancel] { cancel.cancel(); });
    EXPECT_FALSE(onThread<int>(
        [released, &busy] {
            busy = std::this_thread::get_id();
            released.wait();
            return 0;
        },
        cancel, &threads));
    canceller.join();
    // Has to run before the release below. Once released, the busy thread could become idle and
    // take this phase rightfully.
    const std::optional<std::thread::id> meanwhile = threadOfPhase();
    ASSERT_TRUE(meanwhile);
    release->set_value();
    // The cancelled caller may return before the work has even begun, so wait until it has stored
    // its id. An empty id means it hasn't.
    while (busy.load() == std::thread::id())
        std::this_thread::yield();
    EXPECT_NE(*meanwhile, busy.load());
}

TEST(Handoff, FirstDeliveryWins)
{
    Handoff<int> cancelledFirst;
    // An empty optional stands for the cancellation. Whichever finish() comes first decides, and
    // the later one is ignored in both orders.
    cancelledFirst.finish(std::nullopt);
    cancelledFirst.finish(5);
    EXPECT_EQ(cancelledFirst.wait(), std::nullopt);

    Handoff<int> resultFirst;
    resultFirst.finish(6);
    resultFirst.finish(std::nullopt);
    EXPECT_EQ(resultFirst.wait(), 6);
}

} // namespace
} // namespace vellumbry
