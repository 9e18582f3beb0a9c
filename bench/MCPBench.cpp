// 1,000 sequential tools/call echo calls over stdio to a local MCP server (tests/peers/mcp/
// server.mjs on the TypeScript SDK): MCPClient's round trip next to the TypeScript SDK client's
// against the same server in the same run, as ours/sdk.

#include "support/ProgramPath.h"
#include "base/ChildProcess.h"
#include "mcp/MCPClient.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int calls = 1000;
// VELLUMBRY_PEERS has to be defined as a string by the build. The server script, the SDK client's
// script and node_modules are all looked up below this directory.
const std::filesystem::path peers = std::filesystem::path(VELLUMBRY_PEERS) / "mcp";

// Gives an empty string when the PATH holds no node, which the benchmark turns into a skip.
std::string findNode()
{
    return vellumbry::testing::programOnPath("node").value_or("");
}

// Both the server that MCPClient starts and the SDK client's script get this map, so the two sides
// of the ratio run under the same settings.
std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> values {{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // HOME is then left out.
    if (const char* home = std::getenv("HOME"))
        values["HOME"] = home;
    return values;
}

// Runs the SDK client's script and returns its microseconds per call.
double sdkMicroseconds(const std::string& node)
{
    // The locals that the handlers capture by reference are declared before the process, so they
    // are destroyed after it.
    std::mutex mutex;  // guards output and done
    std::condition_variable changed;
    std::string output;
    bool done = false;
    vellumbry::ChildProcess::Handlers handlers;
    handlers.output = [&](std::string_view bytes) {
        const std::lock_guard lock(mutex);
        output.append(bytes);
    };
    handlers.exit = [&](vellumbry::ChildProcess::Termination) {
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    };
    vellumbry::ChildProcess::Launch launch;
    launch.executable = node;
    launch.arguments = {(peers / "bench-client.mjs").string(), std::to_string(calls)};
    launch.environment = environment();
    launch.directory = peers.string();
    vellumbry::ChildProcess process(launch, handlers);
    std::unique_lock lock(mutex);
    // The predicate is tested before the first wait, so an exit that came earlier is not missed. A
    // script that hangs holds the benchmark up for two minutes at most.
    changed.wait_for(lock, std::chrono::minutes(2), [&] { return done; });
    const auto at = output.find("MICROSECONDS_PER_CALL ");
    // 22 is the length of the marker with its trailing space, so stod starts at the number.
    // Without the marker the result is 0.
    return at == std::string::npos ? 0 : std::stod(output.substr(at + 22));
}

void MCPStdioEchoVersusTypeScriptSDK(benchmark::State& state)
{
    using namespace vellumbry;
    const std::string node = findNode();
    if (node.empty() || !std::filesystem::exists(peers / "node_modules")) {
        state.SkipWithError("Node.js or tests/peers/mcp/node_modules is missing: run scripts/setup.sh");
        return;
    }
    MCPConnection connection;
    connection.transport = MCPTransport::stdio;
    connection.executable = node;
    connection.arguments = {(peers / "server.mjs").string(), "stdio"};
    connection.environment = environment();
    connection.directory = peers;
    HTTPClient http;
    std::size_t entries = 0;
    const auto client = MCPClient::connect(connection, http, [&](const MCPLogEntry&) { ++entries; }, 30);
    // One call before the loop keeps first-call costs out of the measured round trips.
    client->callTool("echo", Tree::object({{"text", Tree::string("warm")}}));

    double ours = 0;
    double sdk = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            const auto result = client->callTool("echo", Tree::object({{"text", Tree::string("call " + std::to_string(i))}}));
            benchmark::DoNotOptimize(result.content.size());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Seconds for the whole batch become microseconds per call: 0.25 s over 1000 calls is 250.
        ours += seconds / calls * 1e6;
        sdk += sdkMicroseconds(node);
        // Only MCPClient's batch counts as the iteration's time; the SDK run, with its process
        // start, stays outside it.
        state.SetIterationTime(seconds);
    }
    client->disconnect();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us_per_call"] = ours / iterations;
    state.counters["sdk_us_per_call"] = sdk / iterations;
    // Below 1 means MCPClient is faster; 0 means that the SDK runs gave no figure.
    state.counters["ours/sdk"] = sdk > 0 ? ours / sdk : 0;
}
BENCHMARK(MCPStdioEchoVersusTypeScriptSDK)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
