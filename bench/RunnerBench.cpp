// The send pipeline: loading a history file of 500 entries (each with a request, response headers
// and a 4 KiB JSON body), target under 50 ms per load.

#include "pipeline/History.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace vellumbry;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

History fullHistory()
{
    std::string body = "{\"items\":[";
    while (body.size() < 4096)
        body += "{\"id\":" + std::to_string(body.size()) + ",\"name\":\"item\",\"tags\":[\"a\",\"b\"]},";
    body.back() = ']';
    body += '}';
    HTTPResponse response(200);
    response.body = body;
    response.headers = { { "Content-Type", "application/json" }, { "Date", "Wed, 16 Dec 2026 09:00:00 GMT" },
        { "Cache-Control", "no-cache" }, { "X-Request-Id", "6b1f0c2e-3f0a-4a51-9a0e-5f2d9c1b7e44" } };
    response.timing.total = 0.125;

    History history;
    for (int index = 0; index < 500; ++index) {
        APIRequest request("api/items/List " + std::to_string(index % 40) + ".yml", "List items", RequestKind::http,
            "GET", "{{baseURL}}/items?page=" + std::to_string(index));
        request.headers = { KeyValue("Accept", "application/json"), KeyValue("Authorization", "Bearer {{token}}") };
        request.scripts.tests = "test('ok', function () { expect(res.status).to.equal(200); });";
        history.add(HistoryEntry(std::chrono::system_clock::now(), request, "Shop", "Staging",
            "https://api.example.com/items?page=" + std::to_string(index), response, std::nullopt));
    }
    return history;
}

void HistoryLoad500(benchmark::State& state)
{
    const fs::path file = fs::temp_directory_path() / ("vellumbry-bench-history-" + std::to_string(::getpid()) + ".json");
    const History history = fullHistory();
    history.save(file);
    state.counters["file_kib"] = static_cast<double>(fs::file_size(file)) / 1024;

    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        History loaded = History::load(file);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(loaded);
    }
    fs::remove(file);
    const double milliseconds = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ms_per_load"] = milliseconds;
    state.counters["of_50ms_target"] = milliseconds / 50;
}
BENCHMARK(HistoryLoad500)->Unit(benchmark::kMillisecond);

}  // namespace
