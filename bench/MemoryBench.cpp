// Peak resident memory of sends that a server on 127.0.0.1 makes large, each measured from a
// reset peak with the server's own copy of its answer already made:
// - a 64 MiB JSON body through the request runner: scripts off, scripts on with none written,
//   a test that reads only the status, and a test that reads the body (peak over body size;
//   target: none written costs what scripts off costs, 1x, where it took 4x; a script adds the
//   phase's one copy and the engine's own string, and a script that reads the body what the
//   engine parses of it, where each took 16x);
// - a million tiny Server-Sent Events (target: the 10000 kept events stay within a few MiB,
//   where keeping every event took some 190 MiB);
// - a gzip body of 4 MiB that inflates to 4 GiB, against the default limit of 256 MiB
//   (target: the peak stays near the limit).

#include "pipeline/RequestRunner.h"
#include "transport/ResponseTooLargeError.h"

#include "BenchSupport.h"
#include "KeepAliveServer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace vellumbry;

constexpr double mebibyte = 1024.0 * 1024.0;

// Runs `work` from a reset peak and gives the peak resident memory it added, in MiB.
template <typename Work> std::optional<double> peakAddedMiB(Work&& work)
{
    if (!bench::resetPeakResidentSize())
        return std::nullopt;
    const std::optional<double> before = bench::statusKilobytes("VmRSS");
    work();
    const std::optional<double> peak = bench::statusKilobytes("VmHWM");
    if (!before || !peak)
        return std::nullopt;
    // The system counts resident pages per thread and sums them now and then, so a peak that
    // barely rose may read a little below the size before: nothing measurable was added.
    return std::max(0.0, *peak - *before) / 1024.0;
}

std::string largeJSON(std::size_t size)
{
    std::string body = "{\"items\":[";
    while (body.size() + 64 < size)
        body += "{\"id\":12345,\"name\":\"a name of some length\"},";
    body.back() = ']';
    body += '}';
    return body;
}

RunInput send(const std::string& url, const std::string& tests, bool scripts)
{
    APIRequest request("large.yml", "Large", RequestKind::http, "GET", url);
    request.scripts.tests = tests;
    RunInput input { request, APICollection("Bench", { CollectionItem(request) }), SendContext(), scripts };
    input.context.defaultTimeout = 60;
    return input;
}

// Arguments: 0 scripts off, 1 scripts on and none written, 2 a test of the status only, 3 a test
// that reads the body.
void LargeBodyThroughTheRunnerPeakMemory(benchmark::State& state)
{
    const std::string body = largeJSON(64 * 1024 * 1024);
    bench::KeepAliveServer server("/large", "application/json", body);
    const RequestRunner runner(std::make_shared<HTTPClient>());
    const char* tests[] = { "", "", "test('ok', function () { expect(res.status).to.equal(200); });",
        "test('items', function () { expect(res.body.items.length).to.be.above(0); });" };
    const auto variant = static_cast<std::size_t>(state.range(0));
    const RunInput input = send(server.url(), tests[variant], variant != 0);
    runner.run(input); // the connection and the script machine exist before the measurement
    for (auto _ : state) {
        RunOutcome outcome;
        const std::optional<double> added = peakAddedMiB([&] { outcome = runner.run(input); });
        if (!outcome.response || outcome.response->body.size() != body.size() || !outcome.scriptErrors.empty()) {
            state.SkipWithError("the send did not bring the whole body back");
            return;
        }
        if (!added) {
            state.SkipWithError("the peak resident size cannot be read here");
            return;
        }
        state.counters["peak_added_MiB"] = *added;
        state.counters["peak_over_body"] = *added / (static_cast<double>(body.size()) / mebibyte);
    }
}
BENCHMARK(LargeBodyThroughTheRunnerPeakMemory)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void MillionTinyEventsPeakMemory(benchmark::State& state)
{
    std::string stream;
    for (int event = 0; event < 1000000; ++event)
        stream += "data: x\n\n";
    bench::KeepAliveServer server("/events", "text/event-stream", stream);
    HTTPClient client;
    PreparedRequest request;
    request.method = "GET";
    request.url = server.url();
    for (auto _ : state) {
        HTTPResponse response;
        const std::optional<double> added = peakAddedMiB([&] { response = client.send(request); });
        if (response.events.size() + response.droppedEvents != 1000000) {
            state.SkipWithError("the events did not all arrive");
            return;
        }
        if (!added) {
            state.SkipWithError("the peak resident size cannot be read here");
            return;
        }
        state.counters["peak_added_MiB"] = *added;
        state.counters["kept_events"] = static_cast<double>(response.events.size());
    }
}
BENCHMARK(MillionTinyEventsPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string gzippedZeros(std::uint64_t size)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1024 * 1024, '\0');
    std::string out;
    char buffer[65536];
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= piece;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

void GzipBombPeakMemory(benchmark::State& state)
{
    const std::string bomb = gzippedZeros(std::uint64_t { 4 } * 1024 * 1024 * 1024);
    bench::KeepAliveServer server("/bomb", "application/octet-stream", bomb,
        bench::KeepAliveServer::Threads::perConnection, "Content-Encoding: gzip\r\n");
    HTTPClient client;
    PreparedRequest request;
    request.method = "GET";
    request.url = server.url();
    request.timeout = 60;
    for (auto _ : state) {
        std::size_t kept = 0;
        const std::optional<double> added = peakAddedMiB([&] {
            try {
                client.send(request);
            } catch (const ResponseTooLargeError& error) {
                kept = error.response().body.size();
            }
        });
        if (kept != HTTPClient::defaultResponseLimit) {
            state.SkipWithError("the transfer did not stop at the limit");
            return;
        }
        if (!added) {
            state.SkipWithError("the peak resident size cannot be read here");
            return;
        }
        state.counters["compressed_KiB"] = static_cast<double>(bomb.size()) / 1024;
        state.counters["peak_added_MiB"] = *added;
        state.counters["limit_MiB"] = static_cast<double>(HTTPClient::defaultResponseLimit) / mebibyte;
    }
}
BENCHMARK(GzipBombPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
