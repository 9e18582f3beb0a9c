#pragma once

#include "tools/RateLimitReading.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

struct HTTPResponse;

// The latest rate-limit reading of each host, for as long as the app runs. Hosts are kept
// lowercased; entries are replaced, never removed.
struct RateLimitBook {
    std::map<std::string, RateLimitReading> meters;

    // Reads the response under the lowercased host; an empty host changes nothing.
    void record(
        const HTTPResponse& response, std::string_view host, Instant now = Instant(std::chrono::system_clock::now()));
    // Stores a finished reading under its lowercased host; an empty host changes nothing.
    void record(const RateLimitReading& reading);
    std::optional<RateLimitReading> reading(std::string_view host) const;

    friend bool operator==(const RateLimitBook&, const RateLimitBook&) = default;
};

} // namespace vellumbry
