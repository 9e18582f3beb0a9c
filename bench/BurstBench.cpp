// Quick Load Burst: 500 requests, 20 at a time, against a local keep-alive server on 127.0.0.1,
// next to hey (500 requests over 20 workers) against the same server in the same run, with wrk
// (20 connections, one second) printed beside. Reports requests per second and the median
// latency of each, and the ratios to hey's: a burst should keep up with a dedicated load tool,
// and its own overhead must not inflate the latency it reports.

#include "tools/LoadBurst.h"

#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vellumbry;

constexpr int burstCount = 500;
constexpr int burstConcurrency = 20;

struct PeerRun {
    double requestsPerSecond = 0;
    double p50 = 0; // seconds
    double p95 = 0;
};

// The lines a command prints on its standard output; none when it could not be run.
std::optional<std::vector<std::string>> outputLines(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        lines.emplace_back(line);
    return ::pclose(pipe) == 0 ? std::optional(lines) : std::nullopt;
}

// hey's summary: "Requests/sec:" and the "50% in … secs" and "95% in … secs" lines of its latency
// distribution. Its default keeps connections alive, one per worker, as the burst does.
std::optional<PeerRun> runHey(const std::string& url)
{
    const auto lines = outputLines("hey -n " + std::to_string(burstCount) + " -c " + std::to_string(burstConcurrency)
        + " " + url + " 2>/dev/null");
    if (!lines)
        return std::nullopt;
    PeerRun run;
    int found = 0;
    for (const std::string& line : *lines) {
        double value = 0;
        if (std::sscanf(line.c_str(), " Requests/sec: %lf", &value) == 1) {
            run.requestsPerSecond = value;
            ++found;
        } else if (std::sscanf(line.c_str(), " 50%% in %lf secs", &value) == 1) {
            run.p50 = value;
            ++found;
        } else if (std::sscanf(line.c_str(), " 95%% in %lf secs", &value) == 1) {
            run.p95 = value;
            ++found;
        }
    }
    return found == 3 && run.requestsPerSecond > 0 ? std::optional(run) : std::nullopt;
}

// wrk's summary through its Lua hook: requests, duration and two latency percentiles.
std::optional<PeerRun> runWrk(const std::string& url)
{
    const std::filesystem::path script = std::filesystem::temp_directory_path() / "vellumbry-burst-bench.lua";
    std::ofstream(script) << "done = function(summary, latency, requests)\n"
                             "  io.write(string.format(\"RESULT %d %d %d %d\\n\", summary.requests, summary.duration,\n"
                             "    latency:percentile(50), latency:percentile(95)))\n"
                             "end\n";
    const auto lines = outputLines(
        "wrk -t2 -c" + std::to_string(burstConcurrency) + " -d1s -s " + script.string() + " " + url + " 2>/dev/null");
    std::filesystem::remove(script);
    if (!lines)
        return std::nullopt;
    for (const std::string& line : *lines) {
        long long requests = 0, duration = 0, p50 = 0, p95 = 0;
        if (std::sscanf(line.c_str(), "RESULT %lld %lld %lld %lld", &requests, &duration, &p50, &p95) == 4
            && duration > 0)
            return PeerRun { static_cast<double>(requests) / (static_cast<double>(duration) / 1e6), p50 / 1e6,
                p95 / 1e6 };
    }
    return std::nullopt;
}

struct Totals {
    double rate = 0, p50 = 0, p95 = 0;
    void add(double r, double median, double high)
    {
        rate += r;
        p50 += median;
        p95 += high;
    }
};

void BM_Burst500At20VersusHey(benchmark::State& state)
{
    bench::KeepAliveServer server("/ping", "text/plain", "ok");
    HTTPClient client;
    PreparedRequest request;
    request.method = "GET";
    request.url = server.url();

    Totals ours, hey, wrk;
    for (auto _ : state) {
        const BurstSummary summary = Burst::run(request, burstCount, burstConcurrency, client);
        if (summary.statusCounts() != std::vector<std::pair<int, int>> { { 200, burstCount } }) {
            state.SkipWithError("the burst did not get 500 answers of 200");
            return;
        }
        state.SetIterationTime(summary.elapsed);
        ours.add(
            summary.requestsPerSecond().value_or(0), summary.median().value_or(0), summary.percentile95().value_or(0));
        const std::optional<PeerRun> heyRun = runHey(server.url());
        if (!heyRun) {
            state.SkipWithError("hey is not installed or gave no summary (scripts/setup.sh installs it)");
            return;
        }
        hey.add(heyRun->requestsPerSecond, heyRun->p50, heyRun->p95);
        const std::optional<PeerRun> wrkRun = runWrk(server.url());
        if (!wrkRun) {
            state.SkipWithError("wrk is not installed or gave no summary (scripts/setup.sh installs it)");
            return;
        }
        wrk.add(wrkRun->requestsPerSecond, wrkRun->p50, wrkRun->p95);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_req/s"] = ours.rate / runs;
    state.counters["hey_req/s"] = hey.rate / runs;
    state.counters["wrk_req/s"] = wrk.rate / runs;
    state.counters["ours/hey_req/s"] = ours.rate / hey.rate;
    state.counters["ours/wrk_req/s"] = ours.rate / wrk.rate;
    state.counters["ours_p50_ms"] = ours.p50 / runs * 1000;
    state.counters["hey_p50_ms"] = hey.p50 / runs * 1000;
    state.counters["wrk_p50_ms"] = wrk.p50 / runs * 1000;
    state.counters["ours/hey_p50"] = hey.p50 > 0 ? ours.p50 / hey.p50 : 0;
    state.counters["ours_p95_ms"] = ours.p95 / runs * 1000;
    state.counters["hey_p95_ms"] = hey.p95 / runs * 1000;
    state.counters["wrk_p95_ms"] = wrk.p95 / runs * 1000;
}
BENCHMARK(BM_Burst500At20VersusHey)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
