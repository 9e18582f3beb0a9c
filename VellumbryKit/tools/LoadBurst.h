#pragma once

#include "base/Cancellation.h"
#include "building/PreparedRequest.h"
#include "transport/HTTPClient.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry {

// One send of a burst: a status when an answer came, else the error's sentence.
struct BurstSample {
    std::optional<int> status;
    std::optional<std::string> error;
    double seconds = 0;

    friend bool operator==(const BurstSample&, const BurstSample&) = default;
};

// The result of one burst. Statistics are worked out when asked for.
struct BurstSummary {
    int requested = 0;
    int concurrency = 0;
    std::vector<BurstSample> samples; // in the order the sends finished
    double elapsed = 0; // seconds from the first start to the last finish
    bool cancelled = false; // fewer samples came back than were requested

    int sentCount() const { return static_cast<int>(samples.size()); }
    // Seconds of the answered samples, ascending.
    std::vector<double> latencies() const;
    std::optional<double> fastest() const;
    std::optional<double> slowest() const;
    std::optional<double> median() const;
    std::optional<double> percentile95() const;
    // Most frequent first; equal counts by status, or by text, ascending.
    std::vector<std::pair<int, int>> statusCounts() const;
    std::vector<std::pair<std::string, int>> errorCounts() const;
    std::optional<double> requestsPerSecond() const;
    // The copyable result text.
    std::string report() const;

    friend bool operator==(const BurstSummary&, const BurstSummary&) = default;
};

// Quick Load Burst: one prepared request sent a bounded number of times, a bounded number at
// a time, with its latencies and statuses summarised. A latency check, not a load test.
struct Burst {
    static constexpr int minCount = 10;
    static constexpr int maxCount = 500;
    static constexpr int minConcurrency = 1;
    static constexpr int maxConcurrency = 20;
    static constexpr int defaultCount = 50;
    static constexpr int defaultConcurrency = 5;

    static std::string disclaimer();

    struct Bounds {
        int count = 0;
        int concurrency = 0;
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    static Bounds clamped(std::int64_t count, std::int64_t concurrency);

    // Starts one send; the completion runs once, on any thread.
    using Start = std::function<void(const PreparedRequest&, const CancelToken&, HTTPClient::Completion)>;
    // The number of samples so far; called on the thread that completed the send (the client's
    // driving thread), never under a lock of the burst. Must return quickly: the next send
    // starts after it.
    using Progress = std::function<void(int)>;

    // The summary of a burst started without waiting for it.
    using Done = std::function<void(BurstSummary)>;

    // Blocks until every started send finished. Each finished send is replaced from its own
    // completion, so the caller's thread only starts the first ones and waits. Never throws:
    // send errors become samples; cancelling stops further sends and keeps the samples so far.
    static BurstSummary run(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency,
        HTTPClient& client, const Progress& onProgress = {}, const CancelToken& cancel = CancelToken());
    static BurstSummary run(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency,
        const Start& start, const Progress& onProgress = {}, const CancelToken& cancel = CancelToken());
    // The same without blocking: starts the first sends and returns. `done` gets the summary
    // once, on the thread that completed the last send (this one when none was started or all
    // ended at once). `start` must stay callable until then.
    static void start(const PreparedRequest& request, std::int64_t count, std::int64_t concurrency, Start start,
        Progress onProgress, CancelToken cancel, Done done);

    // The target server for the confirmation: the host, with the port unless it is the default.
    static std::string hostLabel(std::string_view url);
    static bool allowsScheme(std::string_view url);
    // Nearest rank, on ascending values.
    static std::optional<double> percentile(const std::vector<double>& ascending, double percent);
    static std::optional<double> median(const std::vector<double>& ascending);
    // "—", "12 ms" or "1.50 s".
    static std::string durationText(std::optional<double> seconds);
};

} // namespace vellumbry
