#include "base/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vellumbry {
namespace {

// The handlers belong to the process's owner: once the process object is gone, none of them
// runs any more, even while the program still floods its output.
TEST(ChildProcess, NoHandlerRunsOnceTheProcessIsGone)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> gone = false;
        std::atomic<int> lateCalls = 0;
        std::atomic<int> calls = 0;
        ChildProcess::Launch launch;
        launch.executable = "/bin/sh";
        launch.arguments = { "-c", "yes output & yes errors >&2 & wait" };
        launch.environment = { { "PATH", "/usr/bin:/bin" } };
        ChildProcess::Handlers handlers;
        const auto record = [&](std::string_view) {
            ++calls;
            if (gone)
                ++lateCalls;
        };
        handlers.output = record;
        handlers.errors = record;
        handlers.exit = [&](ChildProcess::Termination) {
            if (gone)
                ++lateCalls;
        };
        {
            const ChildProcess process(launch, handlers);
            while (calls == 0)
                std::this_thread::yield();
        }
        gone = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(lateCalls, 0) << "round " << round;
    }
}

}  // namespace
}  // namespace vellumbry
