// Opening a generated collection of 2,000 requests in 100 folders with 3 environments, and
// saving one changed request of it. Targets: open under 100 ms (as in bench/goals.json), one
// save under 5 ms; each result prints its time against its target as "ofTarget" (below 1 meets
// it). The save also prints the disk's own flush time for the same bytes, which no safe save can
// go under.

#include "storage/CollectionFiles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vellumbry;

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void flushedReplace(const fs::path& file, const std::string& bytes)
{
    const fs::path temporary = file.string() + ".floor";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    const bool written = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
        && ::fdatasync(descriptor) == 0;
    ::close(descriptor);
    if (written)
        ::rename(temporary.c_str(), file.c_str());
}

APIRequest generatedRequest(int folder, int index)
{
    const std::string name = "Request " + std::to_string(folder) + "-" + std::to_string(index);
    APIRequest request("", name, RequestKind::http, index % 2 ? "POST" : "GET",
        "{{baseUrl}}/resources/" + std::to_string(folder) + "/items/" + std::to_string(index) + "?page={{page}}");
    request.params = { Param("page", "{{page}}"), Param("limit", "50", Param::Kind::query, false, "page size") };
    request.headers = { KeyValue("Accept", "application/json"), KeyValue("X-Trace", "{{$randomUUID}}") };
    if (index % 2)
        request.body = Body::json("{\n  \"name\": \"" + name + "\",\n  \"tags\": [\"a\", \"b\"]\n}");
    request.auth = index % 3 ? Auth::inherit() : Auth::bearer("{{token}}");
    request.assertions = { Assertion("res.status", "eq", "200") };
    request.scripts.tests = "test(\"ok\", function () {\n  expect(res.status).to.equal(200);\n});";
    request.docs = "Generated request " + name + ".";
    return request;
}

// The generated collection, written once per process into a folder removed at exit.
class GeneratedCollection {
public:
    GeneratedCollection()
    {
        std::string pattern = (fs::temp_directory_path() / "vellumbry-bench-XXXXXX").string();
        parent_ = mkdtemp(pattern.data());
        APICollection collection("Generated");
        for (int folderIndex = 0; folderIndex < 100; ++folderIndex) {
            APIFolder folder("", "Folder " + std::to_string(folderIndex));
            folder.defaults.headers = { KeyValue("X-Folder", std::to_string(folderIndex)) };
            for (int index = 0; index < 20; ++index)
                folder.items.emplace_back(generatedRequest(folderIndex, index));
            collection.items.emplace_back(std::move(folder));
        }
        for (const char* name : { "Local", "Staging", "Production" }) {
            std::vector<Variable> variables { Variable("baseUrl", std::string("https://") + name + ".example.com"),
                Variable("page", "1"), Variable("token", "", true, true) };
            collection.environments.emplace_back("", name, std::nullopt, std::move(variables));
        }
        CollectionFiles::save(collection, folder());
    }
    ~GeneratedCollection()
    {
        std::error_code ignored;
        fs::remove_all(parent_, ignored);
    }
    GeneratedCollection(const GeneratedCollection&) = delete;
    GeneratedCollection& operator=(const GeneratedCollection&) = delete;

    fs::path folder() const { return parent_ / "collection"; }

private:
    fs::path parent_;
};

fs::path collectionFolder()
{
    static const GeneratedCollection generated;
    return generated.folder();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void reportAgainstTarget(benchmark::State& state, double targetSeconds)
{
    state.counters["ofTarget"] = benchmark::Counter(static_cast<double>(state.iterations()) * targetSeconds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CollectionOpen(benchmark::State& state)
{
    const fs::path folder = collectionFolder();
    for (auto _ : state) {
        APICollection collection = CollectionFiles::load(folder);
        benchmark::DoNotOptimize(collection);
    }
    reportAgainstTarget(state, 0.100);
}
BENCHMARK(BM_CollectionOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollectionSaveOneChangedRequest(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const fs::path folder = collectionFolder();
    const APICollection collection = CollectionFiles::load(folder);
    APIRequest request = *collection.request("Folder 50/Request 50-7.yml");
    const fs::path file = folder / "Folder 50" / "Request 50-7.yml";
    int version = 0;
    // The floor any safe save stands on: the bytes just saved written to a temporary file, flushed
    // to the disk and renamed over the file, with nothing else. Most of a save is this disk flush.
    // Each save is followed by one such write, so that both meet the same load of a shared machine
    // and disk, and the ratio is that of the medians, which a single stalled flush does not move.
    std::vector<double> oursTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        request.url = "{{baseUrl}}/changed/" + std::to_string(++version);
        const auto start = Clock::now();
        CollectionFiles::saveRequest(request, folder);
        oursTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        const std::string bytes = readAll(file);
        const auto floorStart = Clock::now();
        flushedReplace(file, bytes);
        floorTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count());
        state.ResumeTiming();
    }
    reportAgainstTarget(state, 0.005);
    const double floor = median(floorTimes);
    state.counters["flush_floor_ms"] = floor;
    state.counters["ours/floor"] = median(oursTimes) / floor;
}
BENCHMARK(BM_CollectionSaveOneChangedRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
