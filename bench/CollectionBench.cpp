// Opening a generated collection of 2,000 requests in 100 folders with 3 environments, and
// saving one changed request of it. Targets: open under 150 ms, one save under 5 ms; each
// result prints its time against its target as "ofTarget" (below 1 meets it).

#include "storage/CollectionFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vellumbry;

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
    reportAgainstTarget(state, 0.150);
}
BENCHMARK(BM_CollectionOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollectionSaveOneChangedRequest(benchmark::State& state)
{
    const fs::path folder = collectionFolder();
    const APICollection collection = CollectionFiles::load(folder);
    APIRequest request = *collection.request("Folder 50/Request 50-7.yml");
    int version = 0;
    for (auto _ : state) {
        request.url = "{{baseUrl}}/changed/" + std::to_string(++version);
        CollectionFiles::saveRequest(request, folder);
    }
    reportAgainstTarget(state, 0.005);
}
BENCHMARK(BM_CollectionSaveOneChangedRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
