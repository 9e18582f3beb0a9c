// Many sends at once from a server on 127.0.0.1 over kept-alive connections: 200 GETs through
// HTTPClient with 20 in flight at any time, next to wrk with 20 connections against the same
// server in the same run. Prints the requests per second of both and ours/wrk.

#include "transport/HTTPClient.h"

#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int totalSends = 200;
constexpr int atOnce = 20;


// Sends `total` requests keeping `window` in flight, and returns when every one has completed.
// Returns false when any send failed or did not get a 200.
bool sendWindowed(vellumbry::HTTPClient& client, const vellumbry::PreparedRequest& request, int total, int window)
{
    std::mutex mutex;  // guards started, finished and failed
    std::condition_variable allDone;
    int started = 0;
    int finished = 0;
    bool failed = false;
    std::function<void()> startOne;
    startOne = [&] {
        client.start(request, {}, vellumbry::CancelToken(), [&](vellumbry::HTTPClient::Result result) {
            bool next = false;
            {
                const std::lock_guard lock(mutex);
                failed = failed || !result.response || result.response->status != 200;
                ++finished;
                if (started < total) {
                    ++started;
                    next = true;
                }
                if (finished == total)
                    allDone.notify_all();
            }
            if (next)
                startOne();
        });
    };
    {
        const std::lock_guard lock(mutex);
        started = window;
    }
    for (int i = 0; i < window; ++i)
        startOne();
    std::unique_lock lock(mutex);
    allDone.wait(lock, [&] { return finished == total; });
    return !failed;
}

// Runs wrk with 20 connections for two seconds and returns its requests per second, or none
// when wrk is missing or printed no figure.
std::optional<double> wrkRequestsPerSecond(const std::string& url)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments { "wrk", "-t2", "-c" + std::to_string(atOnce), "-d2s", url };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "wrk", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    ::close(pipeFds[0]);
    const auto label = output.find("Requests/sec:");
    if (label == std::string::npos)
        return std::nullopt;
    return std::strtod(output.c_str() + label + 13, nullptr);
}

void HTTPConcurrentSendsVersusWrk(benchmark::State& state)
{
    bench::KeepAliveServer server("/items", "application/json", R"({"items":[{"id":1,"name":"one"},{"id":2,"name":"two"}],"next":null})");
    vellumbry::HTTPClient client;
    vellumbry::PreparedRequest request;
    request.method = "GET";
    request.url = server.url();
    request.headers = { { "Accept", "application/json" } };

    // The connections are open before timing starts.
    if (!sendWindowed(client, request, atOnce, atOnce)) {
        state.SkipWithError("the warm-up sends failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool succeeded = sendWindowed(client, request, totalSends, atOnce);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!succeeded) {
            state.SkipWithError("a send failed");
            return;
        }
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double ours = static_cast<double>(state.iterations()) * totalSends / seconds;
    state.counters["ours_rps"] = ours;

    const auto wrk = wrkRequestsPerSecond(server.url());
    if (!wrk || *wrk <= 0) {
        state.SkipWithError("wrk gave no figure (Debian package wrk)");
        return;
    }
    state.counters["wrk_rps"] = *wrk;
    state.counters["ours/wrk"] = ours / *wrk;
}
BENCHMARK(HTTPConcurrentSendsVersusWrk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
