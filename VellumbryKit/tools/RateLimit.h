#pragma once

#include "building/Header.h"
#include "tools/RateLimitReading.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

struct HTTPResponse;

// Reading rate-limit headers, deciding waits, and the texts shown for a reading.
namespace RateLimit {

// The share of a window's limit below which a reading counts as low.
inline constexpr double lowFraction = 0.1;

inline constexpr std::string_view note
    = "From the server’s rate-limit headers on the last response, for the current window only. It isn’t your "
      "plan’s quota, and APIs that send unusual headers may read wrong: hover to see the raw headers.";

// The values of the last header named like the first listed name that is present, cut at
// commas, empty pieces dropped and each piece trimmed. A comma right after a weekday name
// belongs to an HTTP date and does not cut. None when no listed name is present.
std::optional<std::vector<std::string>> headerValues(
    std::initializer_list<std::string_view> names, const std::vector<Header>& headers);

// The whole text as decimal digits with an optional sign, within the 64-bit range.
std::optional<std::int64_t> integer(std::string_view text);
// The whole text as a finite decimal number: sign, digits, fraction and exponent.
std::optional<double> decimal(std::string_view text);

// A number of seconds from now, or an HTTP date.
std::optional<Instant> retryAfter(std::string_view text, Instant now);
// RFC 9110, section 5.6.7: the preferred form, the obsolete RFC 850 form and the asctime form.
std::optional<Instant> httpDate(std::string_view text);

// One member of a RateLimit or RateLimit-Policy field: its name and its parameters by
// lowercased key.
struct Member {
    std::string name;
    std::map<std::string, std::string> parameters;

    friend bool operator==(const Member&, const Member&) = default;
};
Member parseMember(std::string_view text);

// Seconds to wait before the next request after this response, given the number of waits
// already made for the same page; none when the response gives no reason to wait.
std::optional<double> wait(const HTTPResponse& response, int attempt, Instant now);

// "now", "m:ss" or "h:mm:ss", rounding up to whole seconds. Never fails, however large.
std::string countdown(double seconds);

} // namespace RateLimit

} // namespace vellumbry
