#pragma once

#include "base/Cancellation.h"
#include "building/PreparedRequest.h"
#include "tools/PaginationResult.h"
#include "tools/PaginationSettings.h"
#include "tools/RateLimitReading.h"
#include "transport/HTTPResponse.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vellumbry {

class HTTPClient;

// What a run reports while it goes: a page appended, a wait begun, a response's reading.
struct PaginationEvent {
    struct Waiting {
        Instant until;
        std::string why;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    std::variant<FetchedPage, Waiting, RateLimitReading> value;

    friend bool operator==(const PaginationEvent&, const PaginationEvent&) = default;
};

// Fetch All Pages: follows a paginated API from one prepared request, page after page, until
// a stop rule holds. Never sends the request to another scheme, host or port. A run never
// throws: every failure is its stop reason. One request is in flight at a time.
class Paginator {
public:
    // Blocking; throws what the transport throws.
    using Send = std::function<HTTPResponse(const PreparedRequest&)>;
    // Blocks for the seconds given; throws when the run is cancelled meanwhile.
    using Sleep = std::function<void(double seconds)>;
    using Clock = std::function<Instant()>;
    // Called on the running thread, in order.
    using EventHandler = std::function<void(const PaginationEvent&)>;

    // Sends through the client, sleeps on the calling thread, reads the wall clock.
    static PaginationResult run(const PreparedRequest& request, const PaginationSettings& settings, HTTPClient& client,
        const EventHandler& onEvent = {}, const CancelToken& cancel = CancelToken());
    static PaginationResult run(const PreparedRequest& request, const PaginationSettings& settings, const Send& send,
        const Sleep& sleep, const Clock& now, const EventHandler& onEvent = {},
        const CancelToken& cancel = CancelToken());

    // The URL with the query parameter set to the value: earlier items of that name dropped,
    // the new one last, every "+" of the query written "%2B".
    static std::string url(std::string_view url, std::string_view name, std::string_view value);
    // RFC 8288: the target of the link whose relation is next, resolved against the base.
    static std::optional<std::string> nextLink(
        const std::optional<std::string>& header, const std::optional<std::string>& base);
    static bool sameOrigin(std::string_view a, std::string_view b);
    static std::optional<long> effectivePort(std::string_view url);
};

} // namespace vellumbry
