// The send pipeline: what one before-request script, one after-response script and three tests
// add to a send against a server on 127.0.0.1 (target under 5 ms), and loading a history file
// of 500 entries, each with a request, response headers and a 4 KiB JSON body (target under
// 50 ms per load).

#include "pipeline/History.h"
#include "pipeline/RequestRunner.h"

#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vellumbry;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;


// Builds the send with scripts enabled; SendScriptOverhead copies it and clears the flag for its
// baseline, so the two inputs differ in nothing else.
RunInput scriptedSend(const std::string& url)
{
    APIRequest request("users/Get user.yml", "Get user", RequestKind::http, "GET", url);
    request.scripts.beforeRequest = "req.setHeader('X-Trace', bru.getVar('trace') || 'none'); env.set('sent', '1');";
    request.scripts.afterResponse = "bru.setVar('userName', res.body.name);";
    // These expectations are tied to the server's fixed answer in SendScriptOverhead: status 200,
    // a JSON content type and exactly two roles. Change one together with the other.
    request.scripts.tests
        = "test('status is 200', function () { expect(res.status).to.equal(200); });\n"
          "test('is JSON', function () { pm.response.to.be.json; });\n"
          "test('has roles', function () { expect(res.body).to.have.property('roles').with.lengthOf(2); });";
    RunInput input { request, APICollection("Bench", { CollectionItem(request) }), SendContext(), true };
    input.context.environment = { { "base", "x" } };
    return input;
}

// One send with a before-request script, an after-response script and three tests, next to the
// same send with scripts off; the difference is what the scripts cost a send.
void SendScriptOverhead(benchmark::State& state)
{
    bench::KeepAliveServer server("/users/7", "application/json", R"({"id":7,"name":"Ada","roles":["admin","dev"]})");
    const RequestRunner runner(std::make_shared<HTTPClient>());
    const RunInput scripted = scriptedSend(server.url());
    RunInput plain = scripted;
    plain.scriptsEnabled = false;
    runner.run(plain); // opens the connection before timing starts

    double withScripts = 0;
    double without = 0;
    for (auto _ : state) {
        // Each iteration times a scripted send and then a plain one, so a slow spell on the
        // machine tends to fall on both sums rather than on one side of the difference.
        auto start = Clock::now();
        RunOutcome outcome = runner.run(scripted);
        withScripts += std::chrono::duration<double>(Clock::now() - start).count();
        if (outcome.tests.size() != 3 || !outcome.scriptErrors.empty())
            state.SkipWithError("the scripted send did not pass its three tests");
        start = Clock::now();
        RunOutcome bare = runner.run(plain);
        without += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(bare);
    }
    const double sends = static_cast<double>(state.iterations());
    state.counters["ms_with_scripts"] = withScripts * 1000 / sends;
    state.counters["ms_without"] = without * 1000 / sends;
    state.counters["overhead_ms"] = (withScripts - without) * 1000 / sends;
    // A share of the target: an overhead of 2 ms gives 0.4, and anything above 1 misses it.
    state.counters["of_5ms_target"] = (withScripts - without) * 1000 / sends / 5;
}
// Real time also counts waiting for work on other threads, such as the server's answer, which the
// calling thread's processor time would leave out. The reported time covers both sends of an
// iteration; the counters separate them.
BENCHMARK(SendScriptOverhead)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

History fullHistory()
{
    // The current length serves as each item's id, so ids differ without a counter: 10 for the
    // first item, 51 for the second. The loop stops at the first length of 4096 or more, so the
    // body ends slightly above 4 KiB.
    std::string body = "{\"items\":[";
    while (body.size() < 4096)
        body += "{\"id\":" + std::to_string(body.size()) + ",\"name\":\"item\",\"tags\":[\"a\",\"b\"]},";
    // Overwrites the comma after the last item, which would make the JSON invalid.
    body.back() = ']';
    body += '}';
    HTTPResponse response(200);
    response.body = body;
    response.headers = { { "Content-Type", "application/json" }, { "Date", "Wed, 16 Dec 2026 09:00:00 GMT" },
        { "Cache-Control", "no-cache" }, { "X-Request-Id", "6b1f0c2e-3f0a-4a51-9a0e-5f2d9c1b7e44" } };
    response.timing.total = 0.125;

    History history;
    for (int index = 0; index < 500; ++index) {
        // The remainder spreads 500 entries over 40 request paths, so paths repeat as they do when
        // the same requests are sent again: entries 1 and 41 both use "List 1.yml", while their
        // page numbers differ.
        APIRequest request("api/items/List " + std::to_string(index % 40) + ".yml", "List items", RequestKind::http,
            "GET", "{{baseURL}}/items?page=" + std::to_string(index));
        request.headers = { KeyValue("Accept", "application/json"), KeyValue("Authorization", "Bearer {{token}}") };
        request.scripts.tests = "test('ok', function () { expect(res.status).to.equal(200); });";
        // The entry holds the address twice: the request keeps the {{baseURL}} placeholder, and
        // this argument is the address with it filled in.
        history.add(HistoryEntry(std::chrono::system_clock::now(), request, "Shop", "Staging",
            "https://api.example.com/items?page=" + std::to_string(index), response, std::nullopt));
    }
    return history;
}

void HistoryLoad500(benchmark::State& state)
{
    // The process id keeps two benchmark processes running at once from overwriting or removing
    // each other's file.
    const fs::path file
        = fs::temp_directory_path() / ("vellumbry-bench-history-" + std::to_string(::getpid()) + ".json");
    // Building and saving the history happens before the loop, so neither is part of the load
    // time.
    const History history = fullHistory();
    history.save(file);
    state.counters["file_kib"] = static_cast<double>(fs::file_size(file)) / 1024;

    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        History loaded = History::load(file);
        // The clock is read while the loaded history still exists, so ms_per_load leaves out the
        // cost of destroying it, which the benchmark's own time includes.
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(loaded);
    }
    // The file can go only after the loop, as every iteration reads it again.
    fs::remove(file);
    const double milliseconds = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ms_per_load"] = milliseconds;
    // A load of 25 ms gives 0.5; above 1 the target is missed.
    state.counters["of_50ms_target"] = milliseconds / 50;
}
BENCHMARK(HistoryLoad500)->Unit(benchmark::kMillisecond);

} // namespace
