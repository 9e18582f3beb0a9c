// Importing the GitHub REST description (about 1,200 operations, 13 MB of JSON) from the
// test-only npm package under tests/peers/openapi, next to Postman's own converter
// (openapi-to-postmanv2 under node) on the same file in the same run.
// Targets: under 1 s and under 300 MB peak.

#include "importers/OpenAPI.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path& peerFolder()
{
    // Not found from this file's own path: the build gives the compiler paths relative to the
    // tree, so that the compiler cache serves every checkout.
    static const std::filesystem::path folder = std::filesystem::path(VELLUMBRY_PEERS) / "openapi";
    return folder;
}

std::filesystem::path gitHubDescription()
{
    return peerFolder() / "node_modules" / "@octokit" / "openapi" / "generated" / "api.github.com.json";
}

std::optional<std::string> fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The converter's own time for the file, as its driver measures it inside node; nothing when
// node or the peer is missing or fails.
std::optional<double> converterSeconds()
{
    const std::string command = "node \"" + (peerFolder() / "convert.js").string() + "\" \""
        + gitHubDescription().string() + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    if (pclose(pipe) != 0)
        return std::nullopt;
    try {
        const vellumbry::Tree result = vellumbry::Tree::parseJSON(output);
        const vellumbry::Tree* value = result["seconds"];
        return value ? value->doubleValue() : std::nullopt;
    } catch (const vellumbry::ParseError&) {
        return std::nullopt;
    }
}

void OpenAPIImportGitHubVersusPostmanConverter(benchmark::State& state)
{
    const std::optional<std::string> bytes = fileBytes(gitHubDescription());
    if (!bytes) {
        state.SkipWithError("the GitHub description is missing: run scripts/setup.sh");
        return;
    }
    double ours = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::optional<vellumbry::APICollection> collection = vellumbry::OpenAPI::importCollection(*bytes);
        const double elapsed = seconds(Clock::now() - start);
        requests = collection->allRequests().size();
        benchmark::DoNotOptimize(collection);
        collection.reset();
        ours += elapsed;
        state.SetIterationTime(elapsed);
    }
    ours /= static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["ours_s"] = ours; // target: under 1
    const std::optional<double> converter = converterSeconds();
    if (!converter) {
        state.SetLabel("openapi-to-postmanv2 did not run (node and tests/peers/openapi are needed)");
        return;
    }
    state.counters["converter_s"] = *converter;
    state.counters["converter/ours"] = *converter / ours; // how many times faster we are
}
BENCHMARK(OpenAPIImportGitHubVersusPostmanConverter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The resident memory at the import's peak: the file's bytes, the document's tree and the
// collection, measured from a reset peak before the file is read.
void OpenAPIImportGitHubPeakMemory(benchmark::State& state)
{
    for (auto _ : state) {
        if (!bench::resetPeakResidentSize()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            return;
        }
        const std::optional<double> before = bench::statusKilobytes("VmRSS");
        std::optional<std::string> bytes = fileBytes(gitHubDescription());
        if (!bytes) {
            state.SkipWithError("the GitHub description is missing: run scripts/setup.sh");
            return;
        }
        std::optional<vellumbry::APICollection> collection = vellumbry::OpenAPI::importCollection(*bytes);
        const std::optional<double> peak = bench::statusKilobytes("VmHWM");
        benchmark::DoNotOptimize(collection);
        collection.reset();
        bytes.reset();
        if (!before || !peak || *peak < *before) {
            state.SkipWithError("the peak resident size cannot be read here");
            return;
        }
        state.counters["peak_added_MB"] = (*peak - *before) / 1024.0; // target: under 300
    }
}
BENCHMARK(OpenAPIImportGitHubPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
