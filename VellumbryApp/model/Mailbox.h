#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace vellumbry::app {

// Hands results from worker threads to one main-thread object that may be gone by the time
// they arrive: once the object has closed its mailbox nothing more is posted, and what was
// posted before goes away with the object, unrun.
class Mailbox {
public:
    explicit Mailbox(QObject* receiver) : receiver_(receiver) { }

    // Queues the action to run on the receiver's thread; false when the receiver is gone.
    // Any thread may post.
    bool post(std::function<void()> action) const;
    // Called by the receiver (on its own thread) when it goes away.
    void close();

private:
    mutable std::mutex mutex_;  // guards receiver_, so that no post races the receiver's end
    QObject* receiver_;
};

}  // namespace vellumbry::app
