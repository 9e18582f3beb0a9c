#pragma once

#include "building/Header.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

struct HTTPResponse;

// A moment on the wall clock as seconds since 1970 in a double: a server may name a reset time
// so far away that no integer clock could hold it, and arithmetic on it never overflows.
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Instant instantAfter(Instant start, double seconds)
{
    return start + std::chrono::duration<double>(seconds);
}

inline double secondsBetween(Instant from, Instant to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One window of a rate limit. Made only with a limit, a remaining count or both.
struct RateLimitWindow {
    std::optional<std::string> name; // policy name of the structured RateLimit field
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> remaining; // may be 0 or negative as the server sends it
    std::optional<Instant> resetAt;

    // remaining ÷ limit clamped to 0…1, when both are present and the limit is above 0.
    std::optional<double> fraction() const;

    friend bool operator==(const RateLimitWindow&, const RateLimitWindow&) = default;
};

// The rate-limit state one response reported. Reading never fails: what cannot be understood
// is simply absent.
struct RateLimitReading {
    std::string host; // as the caller gave it
    std::int64_t status = 0;
    std::vector<RateLimitWindow> windows; // in the order the headers list them
    std::optional<Instant> retryAt;
    std::vector<Header> raw; // the rate-limit headers exactly as they came, in order
    Instant at;

    // The X-RateLimit family (or X-Rate-Limit), else the separate RateLimit-* headers, else
    // the structured RateLimit and RateLimit-Policy fields; Retry-After beside all three.
    static RateLimitReading read(
        const std::vector<Header>& headers, std::int64_t status, std::string host, Instant now);
    // The host is the given one when given (also when empty), else that of the final URL.
    static RateLimitReading read(const HTTPResponse& response, const std::optional<std::string>& host,
        Instant now = Instant(std::chrono::system_clock::now()));

    // The window closest to running out; none without windows.
    std::optional<RateLimitWindow> primary() const;

    bool isKnown() const;
    bool isLow() const;
    std::optional<Instant> nextDate() const;
    std::optional<double> secondsUntilNext(Instant now) const;
    // For instance "42 of 60 left · resets in 0:18".
    std::string summary(Instant now) const;
    // The raw headers one per line, "Name: value".
    std::string rawText() const;

    friend bool operator==(const RateLimitReading&, const RateLimitReading&) = default;
};

} // namespace vellumbry
