// Quick Load Burst: 500 requests, 20 at a time, against a local keep-alive server on 127.0.0.1,
// next to wrk (20 connections, one second) against the same server in the same run. Reports
// requests per second and the median and 95th percentile latency of both, and the ratio of
// the rates.

#include "tools/LoadBurst.h"

#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vellumbry;


struct PeerRun {
    double requestsPerSecond = 0;
    double p50 = 0; // seconds
    double p95 = 0;
};

// wrk's summary through its Lua hook: requests, duration and two latency percentiles.
std::optional<PeerRun> runWrk(const std::string& url)
{
    const std::filesystem::path script = std::filesystem::temp_directory_path() / "vellumbry-burst-bench.lua";
    std::ofstream(script) << "done = function(summary, latency, requests)\n"
                             "  io.write(string.format(\"RESULT %d %d %d %d\\n\", summary.requests, summary.duration,\n"
                             "    latency:percentile(50), latency:percentile(95)))\n"
                             "end\n";
    const std::string command = "wrk -t2 -c20 -d1s -s " + script.string() + " " + url + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::optional<PeerRun> run;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        long long requests = 0, duration = 0, p50 = 0, p95 = 0;
        if (std::sscanf(line, "RESULT %lld %lld %lld %lld", &requests, &duration, &p50, &p95) == 4 && duration > 0)
            run = PeerRun { static_cast<double>(requests) / (static_cast<double>(duration) / 1e6), p50 / 1e6,
                p95 / 1e6 };
    }
    ::pclose(pipe);
    std::filesystem::remove(script);
    return run;
}

void BM_Burst500At20VersusWrk(benchmark::State& state)
{
    bench::KeepAliveServer server("/ping", "text/plain", "ok");
    HTTPClient client;
    PreparedRequest request;
    request.method = "GET";
    request.url = server.url();

    double ourRate = 0, ourP50 = 0, ourP95 = 0;
    PeerRun peer;
    for (auto _ : state) {
        const BurstSummary summary = Burst::run(request, 500, 20, client);
        if (summary.statusCounts() != std::vector<std::pair<int, int>> { { 200, 500 } }) {
            state.SkipWithError("the burst did not get 500 answers of 200");
            return;
        }
        state.SetIterationTime(summary.elapsed);
        ourRate += summary.requestsPerSecond().value_or(0);
        ourP50 += summary.median().value_or(0);
        ourP95 += summary.percentile95().value_or(0);
        const std::optional<PeerRun> wrk = runWrk(server.url());
        if (!wrk) {
            state.SkipWithError("wrk is not installed or gave no summary (scripts/setup.sh installs it)");
            return;
        }
        peer.requestsPerSecond += wrk->requestsPerSecond;
        peer.p50 += wrk->p50;
        peer.p95 += wrk->p95;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_req/s"] = ourRate / runs;
    state.counters["wrk_req/s"] = peer.requestsPerSecond / runs;
    state.counters["ours/wrk"] = ourRate / peer.requestsPerSecond;
    state.counters["ours_p50_ms"] = ourP50 / runs * 1000;
    state.counters["ours_p95_ms"] = ourP95 / runs * 1000;
    state.counters["wrk_p50_ms"] = peer.p50 / runs * 1000;
    state.counters["wrk_p95_ms"] = peer.p95 / runs * 1000;
}
BENCHMARK(BM_Burst500At20VersusWrk)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
