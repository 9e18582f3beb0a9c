#pragma once

#include "MainThreadPost.h"

#include "base/Cancellation.h"
#include "building/PreparedRequest.h"
#include "transport/HTTPResponse.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

// One request of the updater, its redirects followed only while they stay on https: each hop is
// looked at on the main thread before the next is sent, and the outcome comes back there. A
// redirect elsewhere is the outcome itself, a 3xx the caller counts as a failure.
namespace HTTPSFetch {

struct Outcome {
    std::optional<HTTPResponse> response;
    std::exception_ptr error;
};
using Done = std::function<void(Outcome)>;
// The body bytes the current hop received so far, now and then.
using Progress = std::function<void(std::size_t received)>;

inline constexpr int maxRedirects = 5;

// `done` runs once on the main thread, unless the post was closed first; so does `progress`, for
// every 64 KiB that arrive.
void start(std::shared_ptr<HTTPClient> client, PreparedRequest request, MainThreadPost mainThread, Done done,
    CancelToken cancel = CancelToken(), int redirectsLeft = maxRedirects, Progress progress = {});

} // namespace HTTPSFetch

} // namespace vellumbry::app
