#include "pipeline/ScriptsAtExit.h"

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

// JavaScriptCore's watchdog: exported by the library, declared in a header it does not install
// (JSContextRefPrivate.h). The callback is asked, on the script's thread, once a script has run
// for `limit` seconds of processor time; true ends the script with an uncatchable termination.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void* data);
}

namespace vellumbry::ScriptsAtExit {

namespace {

// Process-wide by nature: the exit is the process's. Set once, by the exit handler.
std::atomic<bool> exiting { false };
// The phases script threads hold now.
std::atomic<int> phases { 0 };

constexpr double checkEverySeconds = 0.1;
constexpr auto exitWaitLimit = std::chrono::seconds(20);

bool endsAtExit(JSContextRef context, void*)
{
    if (exiting.load())
        return true;
    // The watchdog asks once: the next period is asked for again.
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), checkEverySeconds, endsAtExit, nullptr);
    return false;
}

void endScripts()
{
    exiting = true;
    const auto deadline = std::chrono::steady_clock::now() + exitWaitLimit;
    while (phases.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

void watch(JSContextGroupRef group)
{
    if constexpr (!active)
        return;
    // Registered after the sanitizer's own exit handler, so it runs before the leak check.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(endScripts); });
    JSContextGroupSetExecutionTimeLimit(group, checkEverySeconds, endsAtExit, nullptr);
}

Phase::Phase()
{
    if constexpr (active)
        ++phases;
}

Phase::~Phase()
{
    if constexpr (active)
        --phases;
}

} // namespace vellumbry::ScriptsAtExit
