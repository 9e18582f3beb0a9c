#pragma once

// What the windows' benchmarks share: an app model on a temporary folder for their background
// work, waiting for a window on the display or a condition, and a watchdog of the main thread's
// longest stall.

#include "AppModel.h"
#include "widgets/platform/QtPlatform.h"

#include "building/MemorySecretStore.h"
#include "transport/CertificateVault.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace bench {

// An app model on a temporary folder, for the views' background work.
struct BenchApp {
    std::filesystem::path home
        = std::filesystem::temp_directory_path() / ("vellumbry-bench-" + std::to_string(::getpid()));
    std::unique_ptr<vellumbry::app::AppModel> model;

    BenchApp()
    {
        std::filesystem::create_directories(home);
        using namespace vellumbry;
        model = std::make_unique<app::AppModel>(
            app::AppModel::Services { std::make_shared<app::Settings>(home / "settings.json"),
                std::make_shared<MemorySecretStore>(), std::make_shared<MemoryCertificateVault>(),
                app::makeQtPlatform([] { return nullptr; }), home / "data", home / "Documents" });
    }
    ~BenchApp()
    {
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

inline bool shownOnDisplay(QWidget& window)
{
    const QDeadlineTimer deadline(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

inline double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Runs the event loop until the condition holds, `milliseconds` at most; whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

inline void settle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The longest time between two ticks of a 1 ms timer: how long the main thread was busy at most.
class Watchdog {
public:
    Watchdog()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    // Milliseconds.
    qint64 stop()
    {
        timer_.stop();
        return std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

} // namespace bench
