#pragma once

#include "Mailbox.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vellumbry::app {

// Carries a burst's progress from the threads its sends finish on to the sheet on the main
// thread. Reports that come faster than the main thread takes them are folded into one: at most
// one hand-over waits at a time, and it carries the largest count reported until it runs, so a
// fast burst never floods the event loop and the sends are never held up by the window.
class BurstProgress : public std::enable_shared_from_this<BurstProgress> {
public:
    // `show` runs on the mailbox's receiver thread, only while the receiver exists.
    BurstProgress(std::shared_ptr<Mailbox> mailbox, std::function<void(int)> show);

    // Any thread: the number of sends finished so far.
    void report(int finished);

private:
    void deliver();

    const std::shared_ptr<Mailbox> mailbox_;
    const std::function<void(int)> show_;
    std::atomic<int> latest_ { 0 };  // the largest count reported so far
    std::atomic<bool> posted_ { false };  // a hand-over to the main thread is on its way
};

}  // namespace vellumbry::app
