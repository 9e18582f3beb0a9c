#include "tools/LoadBurst.h"

#include "pipeline/SendFailure.h"
#include "tools/WebURL.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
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

// One burst in flight. The first sends start on the caller's thread; each later send is
// launched from the completion of an earlier one, on the thread that completes it (the client's
// driving thread), so a finished send is replaced at once, without a hand-over to another thread
// and back. The thread that sees the last send land hands over the summary.
class Flight : public std::enable_shared_from_this<Flight> {
public:
    Flight(PreparedRequest request, Burst::Bounds bounds, Burst::Start start, Burst::Progress onProgress,
        CancelToken cancel, Burst::Done done)
        : request_(std::move(request))
        , bounds_(bounds)
        , start_(std::move(start))
        , onProgress_(std::move(onProgress))
        , cancel_(std::move(cancel))
        , done_(std::move(done))
        , began_(SteadyClock::now())
    {
        samples_.reserve(static_cast<std::size_t>(bounds.count));
    }

    // Starts sends while a slot is free, more are due and the run is not cancelled. Only one
    // thread launches at a time; a completion that arrives meanwhile (also one that runs inside
    // `start_` on the launching thread) leaves its slot to that thread, so launching never
    // recurses. Once nothing runs and nothing more will start, the summary goes to `done_`.
    void launch()
    {
        std::unique_lock lock(mutex_);
        if (launching_)
            return;
        launching_ = true;
        while (started_ < bounds_.count && running_ < bounds_.concurrency && !cancel_.isCancelled()) {
            ++started_;
            ++running_;
            lock.unlock();
            startOne();
            lock.lock();
        }
        launching_ = false;
        if (running_ > 0 || landed_)
            return;
        // Nothing runs, so the loop above ended on the count or the cancel: no send starts again.
        landed_ = true;
        BurstSummary summary;
        summary.requested = bounds_.count;
        summary.concurrency = bounds_.concurrency;
        summary.samples = std::move(samples_);
        summary.elapsed = std::chrono::duration<double>(lastFinish_.value_or(SteadyClock::now()) - began_).count();
        summary.cancelled = summary.sentCount() < summary.requested;
        lock.unlock();
        done_(std::move(summary));
    }

private:
    void startOne()
    {
        const SteadyClock::time_point begun = SteadyClock::now();
        const std::shared_ptr<Flight> self = shared_from_this();
        try {
            start_(request_, cancel_, [self, begun](const HTTPClient::Result& result) {
                self->finished(sampleOf(result, begun, self->cancel_));
            });
        } catch (...) {
            finished(sampleOf(HTTPClient::Result { std::nullopt, std::current_exception() }, begun, cancel_));
        }
    }

    // A send completed (nothing for a cancelled one). Its slot stays taken until the progress is
    // reported, so the summary cannot go out while a report is still being made.
    void finished(std::optional<BurstSample> sample)
    {
        int collected = 0;
        if (sample) {
            const std::lock_guard lock(mutex_);
            samples_.push_back(std::move(*sample));
            lastFinish_ = SteadyClock::now();
            collected = static_cast<int>(samples_.size());
        }
        if (collected > 0 && onProgress_)
            onProgress_(collected);
        {
            const std::lock_guard lock(mutex_);
            --running_;
        }
        launch();
    }

    const PreparedRequest request_;
    const Burst::Bounds bounds_;
    const Burst::Start start_;
    const Burst::Progress onProgress_;
    const CancelToken cancel_;
    const Burst::Done done_;
    const SteadyClock::time_point began_;

    std::mutex mutex_; // guards every field below
    int started_ = 0;
    int running_ = 0;
    bool launching_ = false; // a thread is inside launch()'s loop
    bool landed_ = false; // the summary was handed over
    std::vector<BurstSample> samples_; // in the order the sends finished
    std::optional<SteadyClock::time_point> lastFinish_;
};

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
    // Shared with the flight: the completing thread may still be inside set_value when this one
    // has its result and returns.
    const auto landed = std::make_shared<std::promise<BurstSummary>>();
    std::future<BurstSummary> summary = landed->get_future();
    Burst::start(request, count, concurrency, start, onProgress, cancel,
        [landed](BurstSummary result) { landed->set_value(std::move(result)); });
    return summary.get();
}

void Burst::start(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency, Start start,
    Progress onProgress, CancelToken cancel, Done done)
{
    std::make_shared<Flight>(request, clamped(count, concurrency), std::move(start), std::move(onProgress),
        std::move(cancel), std::move(done))
        ->launch();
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
