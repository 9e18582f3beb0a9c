#include "tools/LoadBurst.h"

#include "tools/SendFailure.h"
#include "tools/WebURL.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace vellumbry {

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Where finished sends leave their samples for the runner. Sends finish on the transport's
// thread; only the runner's loop takes from here.
struct Finished {
    std::mutex mutex; // guards results
    std::condition_variable arrived; // signalled after each push
    std::deque<std::optional<BurstSample>> results; // nothing for a cancelled send

    void push(std::optional<BurstSample> result)
    {
        const std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        arrived.notify_one();
    }

    std::optional<BurstSample> take()
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return !results.empty(); });
        std::optional<BurstSample> result = std::move(results.front());
        results.pop_front();
        return result;
    }
};

std::optional<BurstSample> sampleOf(
    const HTTPClient::Result& result, SteadyClock::time_point start, const CancelToken& cancel)
{
    if (result.response) {
        const double total = result.response->timing.total;
        return BurstSample { result.response->status, std::nullopt, total > 0 ? total : secondsSince(start) };
    }
    if (SendFailure::isCancellation(result.error) || cancel.isCancelled())
        return std::nullopt;
    return BurstSample { std::nullopt, SendFailure::message(result.error), secondsSince(start) };
}

template <typename Key> std::vector<std::pair<Key, int>> mostFrequentFirst(const std::map<Key, int>& counts)
{
    std::vector<std::pair<Key, int>> list(counts.begin(), counts.end());
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return list;
}

} // namespace

std::vector<double> BurstSummary::latencies() const
{
    std::vector<double> seconds;
    for (const BurstSample& sample : samples) {
        if (sample.status)
            seconds.push_back(sample.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

std::optional<double> BurstSummary::fastest() const
{
    const std::vector<double> all = latencies();
    return all.empty() ? std::nullopt : std::optional(all.front());
}

std::optional<double> BurstSummary::slowest() const
{
    const std::vector<double> all = latencies();
    return all.empty() ? std::nullopt : std::optional(all.back());
}

std::optional<double> BurstSummary::median() const
{
    return Burst::median(latencies());
}

std::optional<double> BurstSummary::percentile95() const
{
    return Burst::percentile(latencies(), 95);
}

std::vector<std::pair<int, int>> BurstSummary::statusCounts() const
{
    std::map<int, int> counts;
    for (const BurstSample& sample : samples) {
        if (sample.status)
            ++counts[*sample.status];
    }
    return mostFrequentFirst(counts);
}

std::vector<std::pair<std::string, int>> BurstSummary::errorCounts() const
{
    std::map<std::string, int> counts;
    for (const BurstSample& sample : samples) {
        if (!sample.status)
            ++counts[sample.error.value_or("")];
    }
    return mostFrequentFirst(counts);
}

std::optional<double> BurstSummary::requestsPerSecond() const
{
    if (elapsed <= 0 || samples.empty())
        return std::nullopt;
    return sentCount() / elapsed;
}

std::string BurstSummary::report() const
{
    std::string text = fmt::format("Quick Load Burst: {} of {} requests, {} at a time{}", sentCount(), requested,
        concurrency, cancelled ? " (cancelled)" : "");
    const std::vector<double> all = latencies();
    const auto end
        = [&](bool last) { return all.empty() ? std::nullopt : std::optional(last ? all.back() : all.front()); };
    text += "\nMedian " + Burst::durationText(Burst::median(all)) + ", 95th percentile "
        + Burst::durationText(Burst::percentile(all, 95)) + ", fastest " + Burst::durationText(end(false))
        + ", slowest " + Burst::durationText(end(true));
    if (const std::optional<double> rate = requestsPerSecond())
        text += fmt::format("\n{:.1f} requests a second over {:.2f} s", *rate, elapsed);
    for (const auto& [status, count] : statusCounts())
        text += fmt::format("\n{} {}: {}", status, HTTPResponse::statusTextFor(status), count);
    for (const auto& [error, count] : errorCounts())
        text += fmt::format("\nNo answer ({}): {}", error, count);
    return text;
}

std::string Burst::disclaimer()
{
    return fmt::format("Quick Load Burst is a quick check of your own API before launch, not a load-testing service. "
                       "It sends at most {} requests, at most {} at a time, from this computer. "
                       "Only send it to servers you run or have permission to test.",
        maxCount, maxConcurrency);
}

Burst::Bounds Burst::clamped(std::int64_t count, std::int64_t concurrency)
{
    const auto clampedCount = static_cast<int>(std::clamp<std::int64_t>(count, minCount, maxCount));
    const auto clampedConcurrency
        = concurrency <= 0 ? minConcurrency : static_cast<int>(std::min<std::int64_t>(concurrency, maxConcurrency));
    return { clampedCount, std::min(clampedConcurrency, clampedCount) };
}

BurstSummary Burst::run(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency,
    HTTPClient& client, const Progress& onProgress, const CancelToken& cancel)
{
    const Start start = [&client](const PreparedRequest& send, const CancelToken& token, HTTPClient::Completion done) {
        client.start(send, {}, token, std::move(done));
    };
    return run(request, count, concurrency, start, onProgress, cancel);
}

BurstSummary Burst::run(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency,
    const Start& start, const Progress& onProgress, const CancelToken& cancel)
{
    const Bounds bounds = clamped(count, concurrency);
    BurstSummary summary;
    summary.requested = bounds.count;
    summary.concurrency = bounds.concurrency;
    summary.samples.reserve(static_cast<std::size_t>(bounds.count));

    const auto finished = std::make_shared<Finished>();
    int started = 0;
    int running = 0;
    const auto launch = [&] {
        ++started;
        ++running;
        const SteadyClock::time_point begun = SteadyClock::now();
        try {
            start(request, cancel, [finished, begun, cancel](const HTTPClient::Result& result) {
                finished->push(sampleOf(result, begun, cancel));
            });
        } catch (...) {
            finished->push(sampleOf(HTTPClient::Result { std::nullopt, std::current_exception() }, begun, cancel));
        }
    };

    const SteadyClock::time_point began = SteadyClock::now();
    for (int i = 0; i < bounds.concurrency; ++i)
        launch();
    while (running > 0) {
        std::optional<BurstSample> sample = finished->take();
        --running;
        if (sample) {
            summary.samples.push_back(std::move(*sample));
            if (onProgress)
                onProgress(summary.sentCount());
        }
        if (started < bounds.count && !cancel.isCancelled())
            launch();
    }
    summary.elapsed = secondsSince(began);
    summary.cancelled = summary.sentCount() < summary.requested;
    return summary;
}

std::string Burst::hostLabel(std::string_view url)
{
    const std::optional<WebURL::Origin> origin = WebURL::origin(url);
    if (!origin || !origin->host)
        return WebURL::absoluteText(url);
    if (!origin->port)
        return *origin->host;
    const std::string scheme = origin->scheme.value_or("");
    if ((scheme == "http" && *origin->port == 80) || (scheme == "https" && *origin->port == 443))
        return *origin->host;
    return *origin->host + ":" + std::to_string(*origin->port);
}

bool Burst::allowsScheme(std::string_view url)
{
    const std::optional<WebURL::Origin> origin = WebURL::origin(url);
    if (!origin || !origin->scheme)
        return false;
    std::string scheme = *origin->scheme;
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

std::optional<double> Burst::percentile(const std::vector<double>& ascending, double percent)
{
    if (ascending.empty() || !std::isfinite(percent))
        return std::nullopt;
    const auto last = static_cast<double>(ascending.size() - 1);
    const double index = std::clamp(std::ceil(static_cast<double>(ascending.size()) * (percent / 100)) - 1, 0.0, last);
    return ascending[static_cast<std::size_t>(index)];
}

std::optional<double> Burst::median(const std::vector<double>& ascending)
{
    const std::size_t n = ascending.size();
    if (n == 0)
        return std::nullopt;
    if (n % 2 == 1)
        return ascending[n / 2];
    return (ascending[n / 2 - 1] + ascending[n / 2]) / 2;
}

std::string Burst::durationText(std::optional<double> seconds)
{
    if (!seconds)
        return "—";
    // The integer conversion needs a bounded value; no real latency is anywhere near the bound.
    if (*seconds < 1 && *seconds > -1e12)
        return fmt::format("{} ms", static_cast<long long>(std::round(*seconds * 1000)));
    return fmt::format("{:.2f} s", *seconds);
}

} // namespace vellumbry
