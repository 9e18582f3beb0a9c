/*
 * Runs bursts of requests against a local server, or against a fake transport, and checks the
 * limits on count and concurrency, the collected samples and the written report. A burst clamps
 * its two numbers, keeps sends going up to the concurrency, and gathers status or error and time
 * into a summary from which the figures are derived. Handlers run on other threads than the test,
 * so what they share is atomic or guarded by a mutex. Tests that need a certain overlap hold the
 * answers back on a condition variable, with a timeout so that a failure can't hang them for good.
 */
#include "tools/LoadBurst.h"

#include "support/LocalHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;

PreparedRequest request(std::string url)
{
    PreparedRequest prepared;
    prepared.method = "GET";
    prepared.url = std::move(url);
    return prepared;
}

// Counts the requests in the handler at once, holding each a moment so that they overlap.
struct InFlight {
    std::atomic<int> now { 0 };
    std::atomic<int> most { 0 };
    std::atomic<int> total { 0 };

    LocalHTTPServer::Response handle(int status)
    {
        // Taking the value from the increment itself gives this request its own count, which a
        // separate read could not promise.
        const int current = ++now;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the newer value into `seen`,
        // so the loop ends once this count is stored or another thread has recorded one at least
        // as high.
        while (current > seen && !most.compare_exchange_weak(seen, current)) { }
        ++total;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The count drops before the answer goes out. Otherwise a send started on receiving that
        // answer could be counted as overlapping it and break the limit in the test.
        --now;
        return { status, {}, "ok" };
    }
};

// The count is held to 10 to 500, and the concurrency to 1 to 20 but no higher than the clamped
// count. So 10 requests with 25 at once become 10 and 10, while 300 with 25 become 300 and 20.
TEST(Burst, Clamping)
{
    struct Case {
        std::int64_t count, concurrency;
        Burst::Bounds bounds;
    };
    const Case cases[] = { { 0, 5, { 10, 5 } }, { 5, 5, { 10, 5 } }, { 600, 5, { 500, 5 } }, { 50, 0, { 50, 1 } },
        { 50, -3, { 50, 1 } }, { 10, 15, { 10, 10 } }, { 10, 25, { 10, 10 } }, { 300, 25, { 300, 20 } },
        { 50, 7, { 50, 7 } }, { INT64_MAX, INT64_MAX, { 500, 20 } }, { INT64_MIN, INT64_MIN, { 10, 1 } } };
    for (const Case& c : cases)
        EXPECT_EQ(Burst::clamped(c.count, c.concurrency), c.bounds) << c.count << " " << c.concurrency;
}

TEST(Burst, SendsTheCountThroughTheClientNeverMoreThanTheConcurrencyAtOnce)
{
    InFlight flight;
    LocalHTTPServer server(
        [&](const LocalHTTPServer::Request& r) { return flight.handle(r.target == "/missing" ? 404 : 200); });
    HTTPClient client;
    for (const int concurrency : { 1, 4 }) {
        // Both counters start afresh for each concurrency; `now` needs no reset because each
        // handler takes back its own increment.
        flight.most = 0;
        flight.total = 0;
        std::vector<int> progress;
        // The callback appends to a vector that has no lock, so the test relies on progress calls
        // not overlapping.
        const BurstSummary summary = Burst::run(request(server.url("/ping")), 30, concurrency, client,
            [&](int collected) { progress.push_back(collected); });
        EXPECT_EQ(flight.total, 30);
        // This is an upper bound and not an equality, because how far sends overlap here depends
        // on timing. The next test forces full overlap.
        EXPECT_LE(flight.most, concurrency);
        EXPECT_EQ(summary.requested, 30);
        EXPECT_EQ(summary.concurrency, concurrency);
        EXPECT_EQ(summary.sentCount(), 30);
        EXPECT_FALSE(summary.cancelled);
        EXPECT_EQ(summary.statusCounts(), (std::vector<std::pair<int, int>> { { 200, 30 } }));
        EXPECT_EQ(summary.latencies().size(), 30u);
        EXPECT_GT(summary.elapsed, 0);
        // One call for each collected answer, counting up from 1 to 30.
        ASSERT_EQ(progress.size(), 30u);
        EXPECT_EQ(progress.front(), 1);
        EXPECT_EQ(progress.back(), 30);
    }

    // Error statuses are answers: their times count.
    const BurstSummary missing = Burst::run(request(server.url("/missing")), 10, 3, client);
    EXPECT_EQ(missing.statusCounts(), (std::vector<std::pair<int, int>> { { 404, 10 } }));
    EXPECT_EQ(missing.latencies().size(), 10u);
}

// A concurrency of 20 is asked for, but the count of 10 lowers it to 10, so ten sends must be in
// flight together. The handlers wait for each other; with fewer sends at once they would run into
// the timeout and raise `answeredAlone`.
TEST(Burst, StartsUpToTheClampedCountAllAtOnce)
{
    std::mutex mutex; // guards arrived
    std::condition_variable allThere;
    int arrived = 0;
    int answeredAlone = 0; // answers given before all ten were in
    LocalHTTPServer server([&](const LocalHTTPServer::Request&) {
        std::unique_lock lock(mutex);
        ++arrived;
        allThere.notify_all();
        // Held until all ten are in, so that none can finish before the last one starts.
        if (!allThere.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= 10; }))
            ++answeredAlone;
        return LocalHTTPServer::Response { 200, {}, "" };
    });
    HTTPClient client;
    const BurstSummary summary = Burst::run(request(server.url("/")), 10, 20, client);
    EXPECT_EQ(summary.concurrency, 10);
    EXPECT_EQ(summary.sentCount(), 10);
    // The handlers wrote these counters under the mutex, so they are read under it as well.
    const std::lock_guard lock(mutex);
    EXPECT_EQ(arrived, 10);
    EXPECT_EQ(answeredAlone, 0);
}

TEST(Burst, SendsWithoutAnAnswerAreGroupedByTheirSentence)
{
    std::string url;
    {
        // The server exists only to hand out an address. It is destroyed at the end of this block,
        // so nothing listens there when the burst starts and the handler has nothing to answer.
        LocalHTTPServer closed([](const LocalHTTPServer::Request&) { return LocalHTTPServer::Response {}; });
        url = closed.url("/");
    }
    HTTPClient client;
    const BurstSummary summary = Burst::run(request(url), 10, 3, client);
    // Sends that got no answer still count as sent, but they add no latency, which is why the
    // report shows dashes for the four times.
    EXPECT_EQ(summary.sentCount(), 10);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_TRUE(summary.latencies().empty());
    EXPECT_EQ(summary.errorCounts(),
        (std::vector<std::pair<std::string, int>> { { "Couldn’t connect to the server.", 10 } }));
    const std::string report = summary.report();
    EXPECT_TRUE(report.starts_with("Quick Load Burst: 10 of 10 requests, 3 at a time\n"
                                   "Median —, 95th percentile —, fastest —, slowest —\n"))
        << report;
    EXPECT_NE(report.find(" requests a second over "), std::string::npos);
    EXPECT_TRUE(report.ends_with("\nNo answer (Couldn’t connect to the server.): 10")) << report;
}

TEST(Burst, CancellingStopsFurtherSendsAndKeepsNoSampleOfTheCancelled)
{
    std::mutex mutex; // guards arrived and released
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
    // Each handler is held until `released` is set after the burst has returned, so no answer can
    // slip in before the cancellation and leave a sample.
    LocalHTTPServer server([&](const LocalHTTPServer::Request&) {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        return LocalHTTPServer::Response { 200, {}, "" };
    });
    HTTPClient client;
    CancelToken cancel;
    std::thread canceller([&] {
        std::unique_lock lock(mutex);
        // Five is the concurrency: with all five held, no sixth request can arrive, so the
        // equality is a stable state to wait for.
        changed.wait(lock, [&] { return arrived == 5; });
        cancel.cancel();
    });
    const BurstSummary summary = Burst::run(request(server.url("/")), 50, 5, client, {}, cancel);
    canceller.join();
    {
        // Lets the held handlers go now that the burst is over; without this they would sit out
        // their timeout.
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    EXPECT_EQ(summary.sentCount(), 0);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.report(),
        "Quick Load Burst: 0 of 50 requests, 5 at a time (cancelled)\n"
        "Median —, 95th percentile —, fastest —, slowest —");
}

TEST(Burst, ASendTheTransportCancelledIsNotReplaced)
{
    int started = 0;
    // A fake transport that completes each send at once, inside the call, and touches no network.
    // The third send ends with a cancellation although no token was cancelled.
    const Burst::Start start = [&](const PreparedRequest&, const CancelToken&, HTTPClient::Completion done) {
        if (++started == 3) {
            done({ std::nullopt, std::make_exception_ptr(CancellationError()) });
            return;
        }
        HTTPResponse response(200);
        response.timing.total = 0.25;
        done({ response, nullptr });
    };
    const BurstSummary summary = Burst::run(request("http://127.0.0.1:1/"), 10, 2, start);
    // The cancelled send uses up one of the ten and isn't repeated, so ten starts leave nine
    // samples. It also marks the whole summary as cancelled.
    EXPECT_EQ(started, 10);
    EXPECT_EQ(summary.sentCount(), 9);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.latencies(), std::vector<double>(9, 0.25));
}

TEST(Burst, ReportListsStatusesMostFrequentFirst)
{
    BurstSummary summary;
    summary.requested = 13;
    summary.concurrency = 4;
    summary.elapsed = 2;
    const auto add = [&](std::optional<int> status, std::optional<std::string> error, double seconds, int times) {
        for (int i = 0; i < times; ++i)
            summary.samples.push_back(BurstSample { status, error, seconds });
    };
    // Eleven samples have a status, and the times are taken from those alone: the sixth is 20 ms,
    // the median, and the slowest is 1.5 s, not the 3 s of the errors. The rate counts all 13 over
    // 2 s, giving 6.5. Equal counts are ordered by status, so 200 precedes 404, and errors by
    // text, so `a` precedes `b` although it was added later.
    add(200, std::nullopt, 0.010, 3);
    add(404, std::nullopt, 0.020, 3);
    add(500, std::nullopt, 1.5, 5);
    add(std::nullopt, "b", 3, 1);
    add(std::nullopt, "a", 3, 1);
    summary.cancelled = false;
    EXPECT_EQ(summary.report(),
        "Quick Load Burst: 13 of 13 requests, 4 at a time\n"
        "Median 20 ms, 95th percentile 1.50 s, fastest 10 ms, slowest 1.50 s\n"
        "6.5 requests a second over 2.00 s\n"
        "500 Internal Server Error: 5\n"
        "200 OK: 3\n"
        "404 Not Found: 3\n"
        "No answer (a): 1\n"
        "No answer (b): 1");
    EXPECT_EQ(summary.requestsPerSecond(), 6.5);
}

// The percentile takes the value at the rank rounded up: 95% of 10 is 9.5, so the 10th value, and
// 95% of 20 is the 19th. At 0% the rank is still 1. The median of an even count averages the
// middle two, here 2 and 3. Empty input gives no value.
TEST(Burst, Statistics)
{
    const auto upTo = [](int n) {
        std::vector<double> values;
        for (int i = 1; i <= n; ++i)
            values.push_back(i);
        return values;
    };
    EXPECT_EQ(Burst::percentile({ 7 }, 95), 7);
    EXPECT_EQ(Burst::percentile(upTo(10), 95), 10);
    EXPECT_EQ(Burst::percentile(upTo(20), 95), 19);
    EXPECT_EQ(Burst::percentile(upTo(100), 95), 95);
    EXPECT_EQ(Burst::percentile({}, 95), std::nullopt);
    EXPECT_EQ(Burst::percentile(upTo(3), 0), 1);
    EXPECT_EQ(Burst::median(upTo(4)), 2.5);
    EXPECT_EQ(Burst::median({ 3 }), 3);
    EXPECT_EQ(Burst::median({}), std::nullopt);

    struct Case {
        std::optional<double> seconds;
        const char* text;
    };
    // The unit is chosen before rounding: 0.9996 s is below one second, so it stays in
    // milliseconds and reads 1000 ms.
    const Case cases[] = { { 0.0004, "0 ms" }, { 0.0005, "1 ms" }, { 0.9994, "999 ms" }, { 0.9996, "1000 ms" },
        { 1.5, "1.50 s" }, { std::nullopt, "—" } };
    for (const Case& c : cases)
        EXPECT_EQ(Burst::durationText(c.seconds), c.text);
}

// A port is dropped from the label just when it is the default of that scheme, so 443 disappears
// for https and stays for http. Schemes are compared without regard to case, and a URL without one
// is refused.
TEST(Burst, HostLabelAndSchemes)
{
    EXPECT_EQ(Burst::hostLabel("https://api.example:443/x"), "api.example");
    EXPECT_EQ(Burst::hostLabel("https://api.example/x"), "api.example");
    EXPECT_EQ(Burst::hostLabel("http://api.example:443/x"), "api.example:443");
    EXPECT_EQ(Burst::hostLabel("http://api.example:8080/x"), "api.example:8080");
    EXPECT_TRUE(Burst::allowsScheme("HTTPS://api.example/"));
    EXPECT_TRUE(Burst::allowsScheme("http://api.example/"));
    EXPECT_FALSE(Burst::allowsScheme("wss://api.example/"));
    EXPECT_FALSE(Burst::allowsScheme("/relative"));
    EXPECT_NE(Burst::disclaimer().find("at most 500 requests, at most 20 at a time, from this computer. "),
        std::string::npos);
}

} // namespace
} // namespace vellumbry
