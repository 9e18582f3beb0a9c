#pragma once

#include <functional>
#include <memory>

namespace vellumbry::app {

// Brings what a worker thread or the network finished back to the main thread, for an object
// that may be gone by the time it arrives. The object keeps one and closes it as it goes; the
// work it starts holds copies. What is posted runs in the application's event loop, unless the
// post was closed before it got there: then it is dropped unrun. Closing and that check both
// happen on the main thread, so they need no lock.
class MainThreadPost {
public:
    MainThreadPost();

    // Any thread. False when there is no application to run it (it has ended).
    bool post(std::function<void()> action) const;
    // Main thread, by the object as it goes: nothing posted runs from now on.
    void close() const;

private:
    // Whether the object is still there; read and written on the main thread only.
    std::shared_ptr<bool> open_;
};

} // namespace vellumbry::app
