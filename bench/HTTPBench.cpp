// Sequential GETs of a small body from a server on 127.0.0.1 over kept-alive connections:
// HTTPClient (redirect and event handling, header parsing, response building) next to a bare
// libcurl easy handle doing curl_easy_perform. Goal: bench/goals.json.
// Like with like: both send the same request bytes (libcurl formats every header byte, so the
// User-Agent and Accept-Encoding that HTTPClient sends are given to the peer too), both keep
// the body bytes, and both must reuse their one connection for every timed send.
// Wall time is noisy on a shared machine; processor time per send is printed beside it. Where
// the scheduler puts the server thread changes both sides' cost several times over; run under
// `taskset -c N` (one processor for every thread) for the steadiest ratio.

#include "transport/HTTPClient.h"

#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;


std::size_t keep(char* bytes, std::size_t size, std::size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(bytes, size * count);
    return size * count;
}

// Our process's processor time, every thread counted (the server's too, which both sides share).
double processSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void HTTPGetVersusLibcurl(benchmark::State& state)
{
    // One server thread answers both clients, so neither gets a server thread placed nearer.
    bench::KeepAliveServer server("/items", "application/json",
        R"({"items":[{"id":1,"name":"one"},{"id":2,"name":"two"}],"next":null})", bench::KeepAliveServer::Threads::one);
    vellumbry::HTTPClient client;
    vellumbry::PreparedRequest request;
    request.method = "GET";
    request.url = server.url();
    request.headers = { { "Accept", "application/json" } };

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    std::string sink;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vellumbry");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    // Both open their connection before timing starts.
    client.send(request);
    curl_easy_perform(easy);
    bool reused = true;

    // Each side sends a run of requests in turn. Runs of one interleave the two as an app
    // alternating sends would; longer runs keep work our transport thread does after a send out
    // of libcurl's processor time.
    const auto run = static_cast<int>(state.range(0));
    double ours = 0;
    double peer = 0;
    double oursCPU = 0;
    double peerCPU = 0;
    for (auto _ : state) {
        const double cpuStart = processSeconds();
        const auto start = Clock::now();
        for (int i = 0; i < run; ++i) {
            const auto response = client.send(request);
            reused = reused && response.timing.reusedConnection;
            benchmark::DoNotOptimize(response.body.data());
        }
        const auto middle = Clock::now();
        const double cpuMiddle = processSeconds();
        const auto peerStart = Clock::now();
        for (int i = 0; i < run; ++i) {
            sink.clear();
            curl_easy_perform(easy);
            long connects = 0;
            curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
            reused = reused && connects == 0;
            benchmark::DoNotOptimize(sink.data());
        }
        const auto end = Clock::now();
        const double cpuEnd = processSeconds();
        ours += std::chrono::duration<double>(middle - start).count();
        peer += std::chrono::duration<double>(end - peerStart).count();
        oursCPU += cpuMiddle - cpuStart;
        peerCPU += cpuEnd - cpuMiddle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (!reused) {
        state.SkipWithError("a timed send opened a new connection");
        return;
    }
    const double sends = static_cast<double>(state.iterations()) * run;
    state.counters["ours_us"] = ours / sends * 1e6;
    state.counters["libcurl_us"] = peer / sends * 1e6;
    state.counters["ours/libcurl"] = ours / peer;  // goal: bench/goals.json
    state.counters["ours_cpu_us"] = oursCPU / sends * 1e6;
    state.counters["libcurl_cpu_us"] = peerCPU / sends * 1e6;
    state.counters["cpu_ours/libcurl"] = oursCPU / peerCPU;
}
BENCHMARK(HTTPGetVersusLibcurl)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
