// The script work of one send: a before-request script on its script thread, then an
// after-response script and a tests script with three tests on a second thread, each in a fresh
// engine context with the prelude, as a send runs them. Next to it, the same three runs in
// Node.js's vm module, the engine that Bruno and Postman run scripts in: a fresh context with
// the same prelude per run, and one context reused by every run. Target: the script work of a
// send under 5 ms. Three ways to give the runs their virtual machine are measured: one per run,
// one per phase, and one machine lent to the phases of every send in turn.

#include "base/Cancellation.h"
#include "model/Tree.h"
#include "pipeline/ScriptRunner.h"
#include "pipeline/ScriptSources.h"
#include "pipeline/ScriptThread.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace vellumbry;
using Clock = std::chrono::steady_clock;

const char* const beforeScript = "req.setHeader('X-Stamp', String(Date.now()));\n"
                                 "bru.setVar('started', bru.interpolate('{{base}}/users'));";
const char* const afterScript = "const body = res.getBody();\n"
                                "bru.setVar('userId', body.id);\n"
                                "pm.environment.set('name', body.name);";
const char* const testsScript
    = "test('status', () => expect(res.getStatus()).to.equal(200));\n"
      "pm.test('body', () => pm.expect(pm.response.json()).to.have.property('tags').with.lengthOf(3));\n"
      "test('header', () => expect(res).to.have.header('content-type'));";

ScriptState initialState()
{
    ScriptRequest request;
    request.name = "Get user";
    request.method = "GET";
    request.url = "{{base}}/users/7";
    request.headers = { { "Accept", "application/json" } };
    request.bodyKind = "none";
    return ScriptState(request, std::nullopt, { { "base", "http://127.0.0.1:8080" } }, "Local", {});
}

ScriptResponse response()
{
    ScriptResponse response;
    response.status = 200;
    response.statusText = "OK";
    response.headers = { { "Content-Type", "application/json" } };
    response.body = R"({"id":7,"name":"Ada","tags":["a","b","c"]})";
    response.time = 12;
    response.size = static_cast<std::int64_t>(response.body.size());
    return response;
}

enum class Machines { perRun, perPhase, reused };

// Each phase on a script thread of its own, with a virtual machine per run, one per phase, or
// one machine that the phases of every send use in turn.
ScriptState scriptWorkOfOneSend(const CancelToken& cancel, Machines machines, const ScriptEngine& reused)
{
    const auto phase = [machines, &reused](auto work) {
        if (machines == Machines::reused)
            return work(&reused);
        if (machines == Machines::perRun)
            return work(nullptr);
        const ScriptEngine engine;
        return work(&engine);
    };
    const std::optional<ScriptState> before = onThread<ScriptState>(
        [&phase] {
            return phase(
                [](const ScriptEngine* engine) { return ScriptRunner::execute(beforeScript, initialState(), engine); });
        },
        cancel);
    ScriptState state = *before;
    state.response = response();
    return *onThread<ScriptState>(
        [&phase, &state] {
            return phase([&state](const ScriptEngine* engine) {
                return ScriptRunner::execute(testsScript, ScriptRunner::execute(afterScript, state, engine), engine);
            });
        },
        cancel);
}

// Processor time of the whole process, every thread included: on a busy machine wall time
// mostly measures the wait for a processor.
double processMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct PerSend {
    double wall = 0;
    double processor = 0;
};

// Node's figures: a fresh context with the prelude per run, and one context that every run
// reuses, the prelude compiled once and run again in it for each run's state.
struct NodeFigures {
    PerSend fresh;
    PerSend reused;
};

// The same three runs in Node's vm, both ways, timed inside Node after a warm-up; milliseconds
// per send, or nothing when Node is not there.
std::optional<NodeFigures> nodeMillisecondsPerSend(int sends)
{
    ScriptState after = initialState();
    after.response = response();
    const std::string program = "const vm = require('vm');\n"
                                "const prelude = "
        + Tree::quotedJSON(scriptsources::preludeText())
        + ";\nconst before = " + Tree::quotedJSON(initialState().toJSON().jsonString())
        + ";\nconst after = " + Tree::quotedJSON(after.toJSON().jsonString()) + ";\nconst scripts = ["
        + Tree::quotedJSON(beforeScript) + ", " + Tree::quotedJSON(afterScript) + ", " + Tree::quotedJSON(testsScript)
        + "];\n"
          "function wrapped(script) {\n"
          "  return '(async function () {\\n' + script + '\\n})().catch(function (e) { __fail(e); });';\n"
          "}\n"
          "function fresh(input, script) {\n"
          "  const context = vm.createContext({ __input: input });\n"
          "  vm.runInContext(prelude, context, { filename: 'vellumbry-prelude.js' });\n"
          "  vm.runInContext(wrapped(script), context);\n"
          "  return vm.runInContext('JSON.stringify(__S)', context);\n"
          "}\n"
          "const compiledPrelude = new vm.Script(prelude, { filename: 'vellumbry-prelude.js' });\n"
          "const shared = vm.createContext({});\n"
          "function reused(input, script) {\n"
          "  shared.__input = input;\n"
          "  compiledPrelude.runInContext(shared);\n"
          "  vm.runInContext(wrapped(script), shared);\n"
          "  return vm.runInContext('JSON.stringify(__S)', shared);\n"
          "}\n"
          "function time(run, sends) {\n"
          "  const start = process.hrtime.bigint(), cpu = process.cpuUsage();\n"
          "  for (let i = 0; i < sends; i++) { run(before, scripts[0]); run(run(after, scripts[1]), scripts[2]); }\n"
          "  const used = process.cpuUsage(cpu);\n"
          "  return [Number(process.hrtime.bigint() - start) / 1e6 / sends, (used.user + used.system) / 1e3 / sends];\n"
          "}\n"
          "const sends = "
        + std::to_string(sends)
        + ";\n"
          "time(fresh, 20); time(reused, 20);\n"
          "console.log(...time(fresh, sends), ...time(reused, sends));\n";
    char path[] = "/tmp/vellumbry-script-bench-XXXXXX.js";
    const int fd = mkstemps(path, 3);
    if (fd < 0)
        return std::nullopt;
    close(fd);
    std::ofstream(path) << program;
    const std::string command = "node " + std::string(path) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::optional<NodeFigures> result;
    if (pipe) {
        NodeFigures figures;
        if (std::fscanf(pipe, "%lf %lf %lf %lf", &figures.fresh.wall, &figures.fresh.processor, &figures.reused.wall,
                &figures.reused.processor)
            == 4)
            result = figures;
        pclose(pipe);
    }
    unlink(path);
    return result;
}

void BM_ScriptWorkOfOneSend(benchmark::State& state)
{
    const CancelToken cancel;
    const ScriptEngine reused;
    const auto machines = static_cast<Machines>(state.range(0));
    const auto start = Clock::now();
    const double processorStart = processMilliseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(scriptWorkOfOneSend(cancel, machines, reused));
    const auto sends = static_cast<double>(state.iterations());
    const double ours = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / sends;
    const double oursProcessor = (processMilliseconds() - processorStart) / sends;
    state.counters["ours_ms/send"] = ours;
    state.counters["ours_cpu_ms/send"] = oursProcessor;
    state.counters["target_ms/send"] = 5;
    const std::optional<NodeFigures> node = nodeMillisecondsPerSend(200);
    if (!node) {
        state.SetLabel("Node.js did not run (scripts/setup.sh installs it)");
        return;
    }
    state.counters["node_vm_ms/send"] = node->fresh.wall;
    state.counters["node_vm_cpu_ms/send"] = node->fresh.processor;
    state.counters["ours/node_vm"] = ours / node->fresh.wall; // time ratio; below 1 is faster than the peer
    state.counters["node_vm_reused_ms/send"] = node->reused.wall;
    state.counters["node_vm_reused_cpu_ms/send"] = node->reused.processor;
    state.counters["ours/node_vm_reused"] = ours / node->reused.wall;
}
// Argument: 0 a machine per run, 1 one per phase, 2 one reused by every send.
BENCHMARK(BM_ScriptWorkOfOneSend)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One assertion run of three assertions, the last step of the after-response phase.
void BM_AssertionRun(benchmark::State& state)
{
    ScriptState after = initialState();
    after.response = response();
    const std::vector<Assertion> assertions { Assertion("res.status", "eq", "200"),
        Assertion("res.body.tags", "length", "3"), Assertion("res.body.name", "in", "Ada, Grace") };
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptRunner::runAssertions(assertions, after));
}
BENCHMARK(BM_AssertionRun)->Unit(benchmark::kMicrosecond);

} // namespace
