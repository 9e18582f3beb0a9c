// Our JSON reader and writer on a generated ~20 MB API-style document, next to RapidJSON's DOM
// parse of the same text, and the pretty-print tokens of a 10 MB document.
// Goals of the read and the tokens: bench/goals.json; peak memory of reading 20 MB under 6x the
// document size.

#include "model/JSONFormatter.h"
#include "model/Tree.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using vellumbry::Tree;
using Clock = std::chrono::steady_clock;

// Records as an API returns them: short keys, ids, texts with an escape or an accent now and
// then, numbers of several forms, nested objects and small arrays.
std::string generatedDocument(std::size_t targetBytes)
{
    static const char* const words[] = { "alpha", "beta", "gamma", "delta", "café", "naïve", "zeta", "omega", "request",
        "response", "header", "token" };
    std::uint64_t seed = 0x2545F4914F6CDD1DULL;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::string out;
    out.reserve(targetBytes + 4096);
    out += "{\"count\":0,\"items\":[";
    for (std::uint64_t id = 1; out.size() < targetBytes; ++id) {
        if (id > 1)
            out += ',';
        const std::uint64_t r = next();
        out += "{\"id\":" + std::to_string(id);
        out += ",\"uuid\":\"" + std::to_string(r) + "-" + std::to_string(r >> 17) + "\"";
        out += ",\"name\":\"Record " + std::to_string(id) + " " + words[r % 12] + " " + words[(r >> 8) % 12] + "\"";
        out += ",\"active\":";
        out += (r & 1) ? "true" : "false";
        out += ",\"score\":" + std::to_string(r % 10000) + "." + std::to_string(r % 97);
        out += ",\"ratio\":-" + std::to_string(r % 7) + ".5e-3";
        out += ",\"tags\":[\"" + std::string(words[r % 12]) + "\",\"" + words[(r >> 4) % 12] + "\"]";
        out += ",\"address\":{\"street\":\"" + std::to_string(r % 900)
            + " Main Street\",\"city\":\"Springfield\","
              "\"zip\":\""
            + std::to_string(10000 + r % 89999) + "\"}";
        if (r % 5 == 0)
            out += ",\"notes\":\"line one\\nline \\\"two\\\"\\t\\u00e9 \\ud83d\\ude00\"";
        out += ",\"parent\":null,\"values\":[1,2," + std::to_string(r % 100) + ",4.25,5]}";
    }
    out += "]}";
    return out;
}

const std::string& document20MB()
{
    static const std::string document = generatedDocument(20u << 20);
    return document;
}

const std::string& document10MB()
{
    static const std::string document = generatedDocument(10u << 20);
    return document;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double megabytes(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Reads ours and RapidJSON's DOM parse of the same text in turn; each tree is freed outside
// the timed part. The iteration time is ours; the counters give both speeds and their ratio.
void JSONRead20MBVersusRapidJSON(benchmark::State& state)
{
    const std::string& text = document20MB();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::optional<Tree> tree = Tree::parseJSON(text);
        const auto parsed = Clock::now();
        auto document = std::make_optional<rapidjson::Document>();
        document->Parse(text.data(), text.size());
        const auto peerParsed = Clock::now();
        if (document->HasParseError())
            state.SkipWithError("RapidJSON could not read the document");
        benchmark::DoNotOptimize(tree);
        benchmark::DoNotOptimize(document);
        ours += seconds(parsed - start);
        peer += seconds(peerParsed - parsed);
        state.SetIterationTime(seconds(parsed - start));
        tree.reset();
        document.reset();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_MB/s"] = megabytes(text.size()) * iterations / ours;
    state.counters["rapidjson_MB/s"] = megabytes(text.size()) * iterations / peer;
    state.counters["ours/rapidjson"] = peer / ours;  // speed ratio; goal: bench/goals.json
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(JSONRead20MBVersusRapidJSON)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void JSONWrite20MB(benchmark::State& state)
{
    const bool pretty = state.range(0) != 0;
    const Tree tree = Tree::parseJSON(document20MB());
    std::size_t written = 0;
    for (auto _ : state) {
        const std::string text = tree.jsonString(pretty);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(written) * state.iterations());
    state.counters["output_MB"] = megabytes(written);
}
BENCHMARK(JSONWrite20MB)->ArgName("pretty")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Tokens of a 10 MB document, the list freed again each time as a viewer that moves on would;
// the median of the runs, which a busy machine sways less than their mean.
void JSONPrettyTokens10MB(benchmark::State& state)
{
    const std::string& text = document10MB();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            const auto tokens = vellumbry::JSONFormatter::tokens(text);
            if (!tokens)
                state.SkipWithError("the document did not read");
            benchmark::DoNotOptimize(tokens);
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        times.push_back(elapsed);
        state.SetIterationTime(elapsed);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;  // goal: bench/goals.json
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(JSONPrettyTokens10MB)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The resident memory that reading the 20 MB text adds at its peak (the tree and the reader's
// work space), as a multiple of the text's size; the text itself is already resident.
void JSONRead20MBPeakMemory(benchmark::State& state)
{
    const std::string& text = document20MB();
    for (auto _ : state) {
        if (!bench::resetPeakResidentSize()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        const std::optional<double> before = bench::statusKilobytes("VmRSS");
        std::optional<Tree> tree = Tree::parseJSON(text);
        const std::optional<double> peak = bench::statusKilobytes("VmHWM");
        benchmark::DoNotOptimize(tree);
        tree.reset();
        if (!before || !peak || *peak < *before) {
            state.SkipWithError("the peak resident size cannot be read here");
            return;
        }
        const double added = (*peak - *before) * 1024.0;
        state.counters["document_MB"] = megabytes(text.size());
        state.counters["peak_added_MB"] = megabytes(static_cast<std::size_t>(added));
        state.counters["peak/document"] = added / static_cast<double>(text.size());  // target: under 6
    }
}
BENCHMARK(JSONRead20MBPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
