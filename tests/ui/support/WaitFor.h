#pragma once

#include <chrono>
#include <functional>

namespace vellumbry::app::testing {

// Runs the event loop until `condition` holds or `timeout` has passed; true when it held. The
// condition is checked before the first wait, so a condition that already holds costs nothing.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop until the events posted before the call (calls queued for the next turn
// among them) have been handled; false when that took longer than `timeout`. A claim that nothing
// more happens after an action ends on this rather than on a time.
bool waitForPostedEvents(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop for a while, for the events already posted and those they post in turn.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(50));

} // namespace vellumbry::app::testing
