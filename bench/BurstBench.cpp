// Quick Load Burst: 500 requests, 20 at a time, against a local keep-alive server on 127.0.0.1,
// next to wrk (20 connections, one second) against the same server in the same run. Reports
// requests per second and the median and 95th percentile latency of both, and the ratio of
// the rates.

#include "tools/LoadBurst.h"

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

// Answers every request on a connection with the same small 200, head and body in one write,
// so that neither client waits on the server's delayed acknowledgements.
class QuickServer {
public:
    QuickServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 256) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }

    ~QuickServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        acceptThread_.join();
        ::close(listener_);
        const std::lock_guard lock(mutex_);
        for (const int connection : connections_)
            ::shutdown(connection, SHUT_RDWR);
        for (std::thread& thread : threads_)
            thread.join();
        for (const int connection : connections_)
            ::close(connection);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ping"; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            const int on = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            threads_.emplace_back([connection] { serve(connection); });
        }
    }

    static void serve(int connection)
    {
        static constexpr std::string_view answer
            = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        std::string pending;
        char buffer[8192];
        for (;;) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                pending.erase(0, end + 4);
                if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL)
                    != static_cast<ssize_t>(answer.size()))
                    return;
            }
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_; // accepts until the destructor shuts the listener down
    std::mutex mutex_; // guards connections_ and threads_
    std::vector<int> connections_; // open sockets, shut down by the destructor
    std::vector<std::thread> threads_; // one per connection, joined by the destructor
};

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
    QuickServer server;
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
