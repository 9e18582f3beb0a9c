#pragma once

#include "Platform.h"

#include <QTimer>

#include <map>

namespace vellumbry::app {

// Timers on the Qt event loop of the thread that makes them (the main thread).
class QtTimers final : public Timers {
public:
    QtTimers();
    ~QtTimers() override;

    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override;
    void cancel(Handle handle) override;

private:
    // Main thread only, like the timers themselves: no lock.
    std::map<Handle, QTimer*> pending_;
    Handle next_ = 1;
};

}  // namespace vellumbry::app
