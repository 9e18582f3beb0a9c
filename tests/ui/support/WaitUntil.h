#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace vellumbry::app::testing {

// Runs this process's events while waiting for the condition, for at most `limit`. Whether it
// came true.
inline bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace vellumbry::app::testing
