// Building one request the way a send does: a collection with folder and collection headers,
// about twenty headers, a dozen variables (some nested), path and query parameters, bearer auth
// and a JSON body with references. Reports microseconds per build.

#include "building/RequestBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace vellumbry;

// Everything one prepare() call reads, so that the timed loop has no setup of its own.
struct Fixture {
    APICollection collection;
    APIRequest request;
    SendContext context;
};

// Fills the request first, then wraps it level by level into folder users, folder api and the
// collection. The headers set here add up to 21: sixteen on the request, two on users, one on api
// and two on the collection.
Fixture makeFixture()
{
    Fixture fixture;
    APIRequest& request = fixture.request;
    request = APIRequest("api/users/Get user.yml", "Get user", RequestKind::http, "post",
        "{{baseURL}}/v{{version}}/users/:userID/posts?expand=author");
    // The path parameter's value is itself a reference: {{userID}} leads to 42 through the
    // request's variables below.
    request.params = { Param("userID", "{{userID}}", Param::Kind::path), Param("page", "{{page}}"),
        Param("limit", "50"), Param("sort", "created at desc") };
    for (int index = 0; index < 14; ++index)
        request.headers.push_back(KeyValue("X-Custom-" + std::to_string(index), "value-{{tenant}}-" + std::to_string(index)));
    request.headers.push_back(KeyValue("X-Request-ID", "{{$randomUUID}}"));
    request.headers.push_back(KeyValue("X-Timestamp", "{{$timestamp}}"));
    request.auth = Auth::bearer("{{token}}");
    // A chain across levels: page refers to startPage, which the users folder sets to 1.
    request.variables = { Variable("userID", "42"), Variable("page", "{{startPage}}") };
    // Nothing in the fixture defines "missing", so the body also exercises a reference without a
    // value.
    request.body = Body::json("{\"name\":\"{{name}}\",\"tenant\":\"{{tenant}}\",\"note\":\"{{missing}}\"}");

    APIFolder users("api/users", "users", { CollectionItem(request) });
    users.defaults.headers = { KeyValue("X-Folder", "users"), KeyValue("Accept", "application/json") };
    users.defaults.variables = { Variable("startPage", "1") };
    APIFolder api("api", "api", { CollectionItem(users) });
    api.defaults.headers = { KeyValue("X-Api-Version", "{{version}}") };
    fixture.collection = APICollection("Bench", { CollectionItem(api) });
    fixture.collection.defaults.headers = { KeyValue("X-Client", "vellumbry"), KeyValue("Accept-Language", "en") };
    // A nested value: name refers to surname, which makes it "Ada Lovelace" once both are
    // replaced.
    fixture.collection.defaults.variables = { Variable("version", "2"), Variable("name", "Ada {{surname}}"),
        Variable("surname", "Lovelace") };

    // Nothing in the fixture refers to region, retries or the runtime value sessionStart; they
    // only make the lookup tables larger.
    fixture.context.environment = { { "baseURL", "https://api.example.com" }, { "tenant", "acme" },
        { "region", "eu" }, { "retries", "3" } };
    fixture.context.secrets = { { "token", std::string(40, 't') } };
    fixture.context.runtime = { { "sessionStart", "now" } };
    return fixture;
}

void BM_PrepareRequest(benchmark::State& state)
{
    const Fixture fixture = makeFixture();
    std::size_t headers = 0;
    // Taken outside the loop, so us_per_build is wall time averaged over all iterations, including
    // the destruction of each result.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PreparedRequest prepared = RequestBuilder::prepare(fixture.request, fixture.collection, fixture.context);
        headers = prepared.headers.size();
        // Keeps the compiler from dropping a build whose result is otherwise barely used.
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["headers"] = static_cast<double>(headers);
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["us_per_build"] = elapsed.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrepareRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
