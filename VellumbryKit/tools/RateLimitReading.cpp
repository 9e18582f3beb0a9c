/*
 * Builds a reading from a response's headers and answers questions about it. The read functions
 * try three header families in turn, each turned into windows by its own helper, and add
 * Retry-After and the raw headers. The questions mostly go through primary, which picks the
 * tightest window, and nextDate, which puts Retry-After before that window's reset. The text
 * readers in RateLimit do the parsing, and whatever they refuse is left absent.
 */
#include "tools/RateLimitReading.h"

#include "tools/RateLimit.h"
#include "tools/WebURL.h"
#include "transport/HTTPResponse.h"

#include <algorithm>
#include <limits>

namespace vellumbry {

namespace {

// A missing header and a list too short for the position give the same answer, none, so callers
// can walk lists of unequal length.
template <typename T> std::optional<T> at(const std::optional<std::vector<T>>& list, std::size_t position)
{
    if (!list || position >= list->size())
        return std::nullopt;
    return (*list)[position];
}

std::optional<std::int64_t> integerAt(const std::optional<std::vector<std::string>>& list, std::size_t position)
{
    const std::optional<std::string> text = at(list, position);
    return text ? RateLimit::integer(*text) : std::nullopt;
}

std::optional<std::string> firstValue(std::string_view name, const std::vector<Header>& headers)
{
    const std::optional<std::vector<std::string>> values = RateLimit::headerValues({ name }, headers);
    // A header with an empty value yields a list without entries, on which front() would be
    // undefined.
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

// A reset that is a number reads by its size: milliseconds since 1970, seconds since 1970,
// or seconds from now. Anything else may be an HTTP date.
std::optional<Instant> resetValue(std::string_view text, Instant now)
{
    const std::optional<double> number = RateLimit::decimal(text);
    if (!number)
        return RateLimit::httpDate(text);
    // The larger bound must be tested first, since milliseconds also exceed the smaller one.
    // 1445412480000 is divided down to 1445412480, 1445412480 is taken as it stands, and 30 means
    // 30 seconds from now. Negative numbers give now.
    if (*number > 1e12)
        return Instant(std::chrono::duration<double>(*number / 1000));
    if (*number > 1e9)
        return Instant(std::chrono::duration<double>(*number));
    return instantAfter(now, std::max(*number, 0.0));
}

// Pairs the lists by position: limits "10, 100" with remaining counts "3, 80" give the windows 3
// of 10 and 80 of 100.
std::vector<RateLimitWindow> xRateLimitWindows(const std::vector<Header>& headers, Instant now)
{
    const auto limits = RateLimit::headerValues({ "X-RateLimit-Limit", "X-Rate-Limit-Limit" }, headers);
    const auto remainings = RateLimit::headerValues({ "X-RateLimit-Remaining", "X-Rate-Limit-Remaining" }, headers);
    const auto resets = RateLimit::headerValues({ "X-RateLimit-Reset", "X-Rate-Limit-Reset" }, headers);
    const auto resetAfters = RateLimit::headerValues({ "X-RateLimit-Reset-After" }, headers);
    // Only limits and remaining counts set the number of windows; a reset alone makes none.
    const std::size_t positions
        = std::max(limits ? limits->size() : std::size_t(0), remainings ? remainings->size() : std::size_t(0));
    std::vector<RateLimitWindow> windows;
    for (std::size_t position = 0; position < positions; ++position) {
        RateLimitWindow window;
        window.limit = integerAt(limits, position);
        window.remaining = integerAt(remainings, position);
        const std::optional<std::string> resetAfter = at(resetAfters, position);
        const std::optional<double> after = resetAfter ? RateLimit::decimal(*resetAfter) : std::nullopt;
        // A readable Reset-After at this position wins over Reset. A Reset list shorter than the
        // others repeats its last entry, so one reset time serves all windows. The check for an
        // empty list keeps size() - 1 from wrapping around.
        if (after)
            window.resetAt = instantAfter(now, std::max(*after, 0.0));
        else if (resets && !resets->empty())
            window.resetAt = resetValue((*resets)[std::min(position, resets->size() - 1)], now);
        // A position where neither number can be read is dropped, and the positions after it are
        // still tried.
        if (window.limit || window.remaining)
            windows.push_back(std::move(window));
    }
    return windows;
}

// Gives at most one window, since only the first value of each header is read.
std::vector<RateLimitWindow> separateHeaderWindows(const std::vector<Header>& headers, Instant now)
{
    RateLimitWindow window;
    if (const std::optional<std::string> limit = firstValue("RateLimit-Limit", headers)) {
        std::string_view text = *limit;
        // Skips leading semicolons, then keeps the text up to the next one: "100;w=60" gives 100.
        // With nothing but semicolons the search returns npos, which min turns into the full
        // length, leaving an empty text.
        text.remove_prefix(std::min(text.find_first_not_of(';'), text.size()));
        const std::string_view first = text.substr(0, text.find(';'));
        if (!first.empty())
            window.limit = RateLimit::integer(first);
    }
    if (const std::optional<std::string> remaining = firstValue("RateLimit-Remaining", headers))
        window.remaining = RateLimit::integer(*remaining);
    if (const std::optional<std::string> reset = firstValue("RateLimit-Reset", headers)) {
        // Read as seconds from now whatever its size; unlike in resetValue, neither timestamps nor
        // dates are recognised here.
        if (const std::optional<double> seconds = RateLimit::decimal(*reset))
            window.resetAt = instantAfter(now, std::max(*seconds, 0.0));
    }
    // An empty result lets read go on to the structured fields.
    if (!window.limit && !window.remaining)
        return {};
    return { window };
}

// Joins each RateLimit member to its policy. "burst";r=5;t=30 with the policy "burst";q=100 gives
// a window named burst with 5 of 100 remaining and a reset in 30 seconds.
std::vector<RateLimitWindow> structuredWindows(const std::vector<Header>& headers, Instant now)
{
    const auto fields = RateLimit::headerValues({ "RateLimit" }, headers);
    if (!fields)
        return {};
    std::vector<RateLimit::Member> policies;
    for (const std::string& value :
        RateLimit::headerValues({ "RateLimit-Policy" }, headers).value_or(std::vector<std::string>()))
        policies.push_back(RateLimit::parseMember(value));

    std::vector<RateLimitWindow> windows;
    for (const std::string& value : *fields) {
        const RateLimit::Member member = RateLimit::parseMember(value);
        if (member.parameters.empty())
            continue;
        const auto r = member.parameters.find("r");
        const std::optional<std::int64_t> remaining
            = r == member.parameters.end() ? std::nullopt : RateLimit::integer(r->second);
        // The remaining count is required here, so a member without a readable r makes no window,
        // even if a policy would supply a limit.
        if (!remaining)
            continue;
        // Points into policies, which must not grow or shrink while the pointer is in use.
        const RateLimit::Member* policy = nullptr;
        const auto named = std::find_if(
            policies.begin(), policies.end(), [&](const RateLimit::Member& p) { return p.name == member.name; });
        // A sole policy applies even when its name differs from the member's. With several
        // policies and no match, the window goes without a limit.
        if (named != policies.end())
            policy = &*named;
        else if (policies.size() == 1)
            policy = &policies.front();

        RateLimitWindow window;
        window.remaining = remaining;
        if (const auto t = member.parameters.find("t"); t != member.parameters.end()) {
            if (const std::optional<double> seconds = RateLimit::decimal(t->second))
                window.resetAt = instantAfter(now, std::max(*seconds, 0.0));
        }
        if (!member.name.empty())
            window.name = member.name;
        if (policy) {
            if (const auto q = policy->parameters.find("q"); q != policy->parameters.end())
                window.limit = RateLimit::integer(q->second);
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

// The bare prefix "ratelimit" covers the structured fields and the separate RateLimit-* headers
// alike. This choice affects only what is kept in raw, not what is parsed.
bool isRateLimitHeader(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("x-ratelimit-") || lower.starts_with("x-rate-limit-") || lower.starts_with("ratelimit")
        || lower == "retry-after";
}

// Orders windows for primary, lowest first. A known share lies between 0 and 1, and 2 puts windows
// of unknown share behind all of those. A remaining count of 0 ranks 0 even without a usable
// limit.
double rank(const RateLimitWindow& window)
{
    if (window.limit && *window.limit > 0 && window.remaining)
        return std::clamp(static_cast<double>(*window.remaining) / static_cast<double>(*window.limit), 0.0, 1.0);
    return window.remaining == 0 ? 0 : 2;
}

} // namespace

std::optional<double> RateLimitWindow::fraction() const
{
    if (!limit || !remaining || *limit <= 0)
        return std::nullopt;
    // The casts come before the division, as integer division would turn 42 of 60 into 0. A
    // remaining count of -3 gives 0, and 70 of 60 gives 1.
    return std::clamp(static_cast<double>(*remaining) / static_cast<double>(*limit), 0.0, 1.0);
}

RateLimitReading RateLimitReading::read(
    const std::vector<Header>& headers, std::int64_t status, std::string host, Instant now)
{
    RateLimitReading reading;
    reading.host = std::move(host);
    reading.status = status;
    // The first family that yields a window is used alone. A later one is not consulted to fill in
    // a missing limit or reset.
    reading.windows = xRateLimitWindows(headers, now);
    if (reading.windows.empty())
        reading.windows = separateHeaderWindows(headers, now);
    if (reading.windows.empty())
        reading.windows = structuredWindows(headers, now);
    if (const auto retry = RateLimit::headerValues({ "Retry-After" }, headers)) {
        // headerValues has cut the text at commas, so the pieces are put together again. A list
        // such as "5, 10" is thereby judged whole and refused, instead of passing as 5.
        std::string joined;
        for (const std::string& piece : *retry)
            joined += (joined.empty() ? "" : ", ") + piece;
        reading.retryAt = RateLimit::retryAfter(joined, now);
    }
    // Copies every matching header, repeated ones included, although parsing uses only the last of
    // each name.
    std::copy_if(headers.begin(), headers.end(), std::back_inserter(reading.raw),
        [](const Header& header) { return isRateLimitHeader(header.name); });
    reading.at = now;
    return reading;
}

RateLimitReading RateLimitReading::read(
    const HTTPResponse& response, const std::optional<std::string>& host, Instant now)
{
    std::string readingHost = host ? *host : WebURL::host(response.url.value_or(""));
    return read(response.headers, response.status, std::move(readingHost), now);
}

std::optional<RateLimitWindow> RateLimitReading::primary() const
{
    if (windows.empty())
        return std::nullopt;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const RateLimitWindow* chosen = &windows.front();
    for (const RateLimitWindow& window : windows) {
        const double candidate = rank(window);
        const double current = rank(*chosen);
        // On equal ranks the smaller remaining count wins, with a missing count taken as the
        // largest: 5 of 10 is chosen over 50 of 100. Both comparisons are strict, so a complete
        // tie keeps the window listed first.
        if (candidate < current
            || (candidate == current && window.remaining.value_or(largest) < chosen->remaining.value_or(largest)))
            chosen = &window;
    }
    return *chosen;
}

bool RateLimitReading::isKnown() const
{
    return !windows.empty() || retryAt.has_value();
}

bool RateLimitReading::isLow() const
{
    // Having a Retry-After is enough, whatever the status and even when its moment has passed.
    if (status == 429 || retryAt)
        return true;
    const std::optional<RateLimitWindow> window = primary();
    if (!window)
        return false;
    if (window->remaining == 0)
        return true;
    if (!window->limit || !window->remaining || *window->limit <= 0)
        return false;
    const double share = static_cast<double>(*window->remaining) / static_cast<double>(*window->limit);
    // Exactly a tenth is not low: 6 of 60 is 0.1 and gives false, 5 of 60 is about 0.083 and gives
    // true. An overdrawn, negative count is low as well.
    return share < 0 || std::min(share, 1.0) < RateLimit::lowFraction;
}

std::optional<Instant> RateLimitReading::nextDate() const
{
    if (retryAt)
        return retryAt;
    const std::optional<RateLimitWindow> window = primary();
    // Only the primary window is asked, so the result is none when it has no reset, even if
    // another window has one.
    return window ? window->resetAt : std::nullopt;
}

std::optional<double> RateLimitReading::secondsUntilNext(Instant now) const
{
    const std::optional<Instant> next = nextDate();
    if (!next)
        return std::nullopt;
    // A moment already past gives 0, which countdown shows as "now".
    return std::max(secondsBetween(now, *next), 0.0);
}

std::string RateLimitReading::summary(Instant now) const
{
    constexpr std::string_view unknown = "Rate limit unknown";
    if (!isKnown())
        return std::string(unknown);
    std::vector<std::string> parts;
    if (const std::optional<RateLimitWindow> window = primary()) {
        if (window->remaining && window->limit)
            parts.push_back(std::to_string(*window->remaining) + " of " + std::to_string(*window->limit) + " left");
        else if (window->remaining)
            parts.push_back(std::to_string(*window->remaining) + " left");
        else if (window->limit)
            parts.push_back("limit " + std::to_string(*window->limit));
    }
    // The wording follows the same preference as nextDate: when retryAt is set, the seconds count
    // down to it and not to the window's reset.
    if (const std::optional<double> seconds = secondsUntilNext(now))
        parts.push_back((retryAt ? "retry in " : "resets in ") + RateLimit::countdown(*seconds));
    // Windows made by read carry a limit or a remaining count and so always add a part; this
    // covers a reading filled in some other way.
    if (parts.empty())
        return std::string(unknown);
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " · ") + part;
    return text;
}

std::string RateLimitReading::rawText() const
{
    if (raw.empty())
        return "No rate-limit headers on the last response.";
    std::string text;
    // The line break goes before each header but the first, so the text does not end with one.
    for (const Header& header : raw)
        text += (text.empty() ? "" : "\n") + header.name + ": " + header.value;
    return text;
}

} // namespace vellumbry
