// Reads arbitrary response headers ("Name: value" lines) as a rate-limit reading and a Link
// header, and checks that every time read is finite and every text can be made.
#include "tools/Paginator.h"
#include "tools/RateLimit.h"
#include "tools/RateLimitReading.h"
#include "transport/HTTPResponse.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool finite(vellumbry::Instant instant)
{
    return std::isfinite(instant.time_since_epoch().count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    // The first byte steers the run, so an input without one has nothing to test.
    if (size == 0)
        return 0;
    // The parity picks the status and the same byte modulo 8 goes to RateLimit::wait below: a
    // first byte of 3 gives status 429 and the argument 3.
    const int status = data[0] % 2 ? 429 : 200;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    HTTPResponse response(status);
    response.url = "https://api.example/items";
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        // The last line may have no line break, and then size + 1 would pass the end, which
        // remove_prefix does not allow.
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            response.headers.push_back({ std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)) });
    }
    // A fixed time instead of the clock, so a crashing input fails the same way when it is run
    // again.
    const Instant now = Instant(std::chrono::duration<double>(1'700'000'000));
    const RateLimitReading reading = RateLimitReading::read(response, std::nullopt, now);
    for (const RateLimitWindow& window : reading.windows) {
        if ((!window.limit && !window.remaining) || (window.resetAt && !finite(*window.resetAt)))
            std::abort();
    }
    if (reading.retryAt && !finite(*reading.retryAt))
        std::abort();
    if (reading.summary(now).empty() || reading.rawText().empty())
        std::abort();
    // Written as a negated comparison so that NaN aborts as well; a test for below zero would let
    // it through.
    if (const std::optional<double> wait = RateLimit::wait(response, data[0] % 8, now); wait && !(*wait >= 0))
        std::abort();
    (void)Paginator::nextLink(response.value("Link"), response.url);
    return 0;
}
