/*
 * Keeps one reading per host in a map. Storing and looking up both pass the host through
 * lowercased, so hosts that differ only in ASCII case share an entry.
 */
#include "tools/RateLimitBook.h"

#include "transport/HTTPResponse.h"

namespace vellumbry {

namespace {

std::string lowercased(std::string_view host)
{
    std::string lower(host);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace

void RateLimitBook::record(const HTTPResponse& response, std::string_view host, Instant now)
{
    std::string key = lowercased(host);
    if (key.empty())
        return;
    // The stored reading's own host is the lowercased key here; the other overload keeps
    // reading.host as given.
    meters.insert_or_assign(key, RateLimitReading::read(response.headers, response.status, key, now));
}

void RateLimitBook::record(const RateLimitReading& reading)
{
    std::string key = lowercased(reading.host);
    if (key.empty())
        return;
    meters.insert_or_assign(std::move(key), reading);
}

std::optional<RateLimitReading> RateLimitBook::reading(std::string_view host) const
{
    const auto found = meters.find(lowercased(host));
    if (found == meters.end())
        return std::nullopt;
    return found->second;
}

} // namespace vellumbry
