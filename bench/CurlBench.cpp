// A typical pasted command (a browser's "Copy as cURL" of a JSON POST) read into a request,
// turned into a prepared request and written back as a command. Target: under 20 µs for the
// read and the write together. The peer for comparison is the shell's own splitting of the
// same text (bash, run once per batch), shown per command.

#include "curl/CurlReader.h"
#include "curl/CurlTokenizer.h"
#include "curl/CurlWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace vellumbry;

const std::string command =
    "curl 'https://api.example.test/v1/projects/42/items?limit=50&cursor=abc123' \\\n"
    "  -H 'accept: application/json, text/plain, */*' \\\n"
    "  -H 'accept-language: en-US,en;q=0.9' \\\n"
    "  -H 'authorization: Bearer eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.sig' \\\n"
    "  -H 'content-type: application/json' \\\n"
    "  -H 'origin: https://app.example.test' \\\n"
    "  -H 'referer: https://app.example.test/projects/42' \\\n"
    "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36' \\\n"
    "  --data-raw '{\"name\":\"New item\",\"tags\":[\"a\",\"b\"],\"count\":3,\"note\":\"it'\\''s here\"}' \\\n"
    "  --compressed";

PreparedRequest prepared(const APIRequest& request)
{
    PreparedRequest out;
    out.method = request.method;
    out.url = request.url;
    for (const KeyValue& row : request.headers)
        out.headers.push_back({ row.name, row.value });
    out.headers.push_back({ "Authorization", "Bearer " + request.auth.token });
    out.body = request.body.raw;
    return out;
}

void CurlParseAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        const APIRequest request = Curl::parse(command);
        benchmark::DoNotOptimize(Curl::command(prepared(request), {}));
    }
    const double perCommand = state.iterations() == 0 ? 0 : 1.0;
    state.counters["us_per_command"] =
        benchmark::Counter(perCommand, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(CurlParseAndWrite)->Unit(benchmark::kMicrosecond);

// 10,000 commands as one batch, against bash splitting the same 10,000 texts.
void CurlTenThousandVersusBash(benchmark::State& state)
{
    constexpr int count = 10'000;
    std::string script = "set -f\n";
    for (int i = 0; i < count; ++i)
        script += "set -- " + command + "\n";
    const std::string path = "/tmp/vellumbry-curl-bench.sh";
    std::ofstream(path) << script;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(Curl::command(prepared(Curl::parse(command)), {}));
        const double ours = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;

        const auto bashStart = Clock::now();
        const int status = std::system(("bash " + path + " >/dev/null 2>&1").c_str());
        const double bash = std::chrono::duration<double, std::micro>(Clock::now() - bashStart).count() / count;
        if (status != 0)
            state.SkipWithError("bash failed");
        state.SetIterationTime(ours * count / 1e6);
        state.counters["ours_us_per_command"] = ours;
        state.counters["bash_split_us_per_command"] = bash;
        state.counters["ours_over_bash"] = ours / bash;
        state.counters["target_us"] = 20;
    }
    std::remove(path.c_str());
}
BENCHMARK(CurlTenThousandVersusBash)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
