#pragma once

#include "Mailbox.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace vellumbry::app {

// Carries a burst's progress from the threads its sends finish on to the sheet on the main
// thread, at most about thirty times a second. A report only posts to the main thread when no
// hand-over is on its way and none was shown in the last moment; otherwise it just raises the
// count, which the next hand-over (or the catch-up at the end of the pause) shows. So a fast
// burst neither floods the event loop nor pays a wake-up of the main thread per send.
class BurstProgress : public std::enable_shared_from_this<BurstProgress> {
public:
    static constexpr std::chrono::milliseconds pause { 33 };

    // `show` runs on the thread of `receiver`, the mailbox's receiver, only while it exists.
    BurstProgress(std::shared_ptr<Mailbox> mailbox, QObject* receiver, std::function<void(int)> show);

    // Any thread: the number of sends finished so far.
    void report(int finished);

private:
    // On the receiver's thread.
    void deliver();
    void resume();

    const std::shared_ptr<Mailbox> mailbox_;
    const QPointer<QObject> receiver_; // read on its own thread only
    const std::function<void(int)> show_;
    std::atomic<int> latest_ { 0 }; // the largest count reported so far
    // A hand-over is on its way, or one was shown and the pause after it has not ended: reports
    // then only raise latest_.
    std::atomic<bool> busy_ { false };
    int shown_ = 0; // receiver's thread only: the count last shown
};

} // namespace vellumbry::app
