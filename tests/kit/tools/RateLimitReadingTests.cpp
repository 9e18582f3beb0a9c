/*
 * Checks how response headers become a reading: windows with limit, remaining and reset, plus a
 * retry moment, the host and the raw headers kept. Windows can come from the X-RateLimit headers,
 * the separate RateLimit headers, or the structured RateLimit and RateLimit-Policy pair. Most
 * cases run through one helper with a fixed host and moment; the rest test the parsers for
 * members, dates and numbers directly, or the choice of primary window.
 */
#include "tools/RateLimit.h"
#include "tools/RateLimitReading.h"
#include "transport/HTTPResponse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vellumbry {
namespace {

// This is 14 Nov 2023 22:13:20 GMT, so the 22:15:00 dates used below lie exactly 100 seconds
// later.
const Instant now = Instant(std::chrono::duration<double>(1'700'000'000));

RateLimitReading readingOf(std::vector<Header> headers, std::int64_t status = 200)
{
    return RateLimitReading::read(headers, status, "api.example", now);
}

// Expected moment counted from now; epoch() below gives an absolute one. Keeping them apart shows
// which way a header value was understood.
std::optional<Instant> in(double seconds)
{
    return instantAfter(now, seconds);
}

Instant epoch(double seconds)
{
    return Instant(std::chrono::duration<double>(seconds));
}

// The name comes last here though it is the first field of the struct, so unnamed windows can
// leave it out.
RateLimitWindow window(std::optional<std::int64_t> limit, std::optional<std::int64_t> remaining,
    std::optional<Instant> resetAt = std::nullopt, std::optional<std::string> name = std::nullopt)
{
    return RateLimitWindow { std::move(name), limit, remaining, resetAt };
}

TEST(RateLimitReading, XRateLimitListsGivePositionalWindowsSharingOneReset)
{
    // Lists are cut at commas and paired by position: 100 goes with 99, 1000 with 998. The single
    // reset serves both.
    const RateLimitReading reading = readingOf(
        { { "X-RateLimit-Limit", "100, 1000" }, { "X-RateLimit-Remaining", "99,998" }, { "X-RateLimit-Reset", "30" } });
    // The extra parentheses are needed: the preprocessor does not group by braces and would split
    // the macro arguments at these commas.
    EXPECT_EQ(reading.windows, (std::vector { window(100, 99, in(30)), window(1000, 998, in(30)) }));
    EXPECT_EQ(reading.host, "api.example");
    EXPECT_EQ(reading.at, now);
}

TEST(RateLimitReading, XRateLimitEdgeCases)
{
    // Remaining alone makes a window; a reset alone does not, so the separate headers are read.
    EXPECT_EQ(readingOf({ { "X-RateLimit-Remaining", "5" } }).windows, std::vector { window(std::nullopt, 5) });
    EXPECT_EQ(readingOf({ { "X-RateLimit-Reset", "30" }, { "RateLimit-Remaining", "3" } }).windows,
        std::vector { window(std::nullopt, 3) });
    // Only the first name of the list is read, even when its value is empty.
    EXPECT_EQ(readingOf({ { "X-RateLimit-Limit", "10" }, { "X-Rate-Limit-Limit", "20" } }).windows,
        std::vector { window(10, std::nullopt) });
    EXPECT_TRUE(readingOf({ { "X-RateLimit-Limit", "" }, { "X-Rate-Limit-Limit", "20" } }).windows.empty());
    // The later of two headers of one name wins.
    EXPECT_EQ(readingOf({ { "X-RateLimit-Limit", "10" }, { "x-ratelimit-limit", "20" } }).windows,
        std::vector { window(20, std::nullopt) });
    // Reset-After beats Reset at its position; one that is not a number falls back.
    EXPECT_EQ(readingOf({ { "X-RateLimit-Remaining", "1, 2" }, { "X-RateLimit-Reset", "30" },
                            { "X-RateLimit-Reset-After", "12, soon" } })
                  .windows,
        (std::vector { window(std::nullopt, 1, in(12)), window(std::nullopt, 2, in(30)) }));
}

TEST(RateLimitReading, ResetValuesReadBySize)
{
    struct Case {
        const char* reset;
        std::optional<Instant> expected;
    };
    // Size decides the meaning: 1700000100 is epoch seconds, 1700000100000 epoch milliseconds,
    // while exactly 10^9 still counts seconds from now. A negative count stops at now. All three
    // HTTP date forms give the same moment, and unreadable text or infinity gives no reset.
    const Case cases[] = {
        { "1700000100", epoch(1'700'000'100) },
        { "1700000100000", epoch(1'700'000'100) },
        { "1000000000", in(1e9) },
        { "-5", now },
        { "Tue, 14 Nov 2023 22:15:00 GMT", epoch(1'700'000'100) },
        { "Tuesday, 14-Nov-23 22:15:00 GMT", epoch(1'700'000'100) },
        { "Tue Nov 14 22:15:00 2023", epoch(1'700'000'100) },
        { "whenever", std::nullopt },
        { "inf", std::nullopt },
    };
    for (const Case& c : cases) {
        const RateLimitReading reading
            = readingOf({ { "X-RateLimit-Remaining", "1" }, { "X-RateLimit-Reset", c.reset } });
        // Remaining alone makes the window, so it exists even when the reset is unreadable; the
        // assertion also guards the index below.
        ASSERT_EQ(reading.windows.size(), 1u) << c.reset;
        EXPECT_EQ(reading.windows[0].resetAt, c.expected) << c.reset;
    }
}

TEST(RateLimitReading, AnHTTPDateResetSurvivesTheCommaCutAndServesEveryPosition)
{
    const RateLimitReading reading = readingOf({ { "X-RateLimit-Limit", "100, 1000" },
        { "X-RateLimit-Remaining", "99, 998" }, { "X-RateLimit-Reset", "Tue, 14 Nov 2023 22:15:00 GMT" } });
    EXPECT_EQ(reading.windows,
        (std::vector { window(100, 99, epoch(1'700'000'100)), window(1000, 998, epoch(1'700'000'100)) }));
    // The comma after the weekday belongs to the date, yet the one before 30 must still separate
    // two values.
    EXPECT_EQ(RateLimit::headerValues({ "Reset" }, { { "Reset", "Tue, 14 Nov 2023 22:15:00 GMT, 30" } }),
        (std::vector<std::string> { "Tue, 14 Nov 2023 22:15:00 GMT", "30" }));
}

TEST(RateLimitReading, SeparateRateLimitHeaders)
{
    struct Case {
        const char* limit;
        std::optional<std::int64_t> expected;
    };
    // The first non-empty piece between semicolons must be a whole integer. So ";100" gives 100,
    // "w=60;100" fails on its first piece, and "100 ;w=60" fails because the space before the
    // semicolon is not trimmed.
    const Case cases[] = { { "100;w=60", 100 }, { ";100", 100 }, { "w=60;100", std::nullopt }, { ";", std::nullopt },
        { "100 ;w=60", std::nullopt } };
    for (const Case& c : cases) {
        const RateLimitReading reading = readingOf({ { "RateLimit-Limit", c.limit }, { "RateLimit-Remaining", "7" } });
        ASSERT_EQ(reading.windows.size(), 1u);
        EXPECT_EQ(reading.windows[0].limit, c.expected) << c.limit;
    }
    // The reset is always a count of seconds, even above 10^9; a date gives no reset.
    EXPECT_EQ(
        readingOf({ { "RateLimit-Remaining", "1" }, { "RateLimit-Reset", "2000000000" } }).windows[0].resetAt, in(2e9));
    EXPECT_EQ(readingOf({ { "RateLimit-Remaining", "1" }, { "RateLimit-Reset", "Tue, 14 Nov 2023 22:15:00 GMT" } })
                  .windows[0]
                  .resetAt,
        std::nullopt);
}

TEST(RateLimitReading, StructuredFieldsMatchMembersToPolicies)
{
    // Quotes are dropped before names are compared, so a quoted "a" finds the bare policy a. Here
    // r becomes remaining, t the seconds to reset and q the limit.
    const RateLimitReading reading = readingOf(
        { { "RateLimit", "\"a\";r=0;t=10, b;r=40;t=60" }, { "RateLimit-Policy", "a;q=10;w=60, \"b\";q=100;w=3600" } });
    EXPECT_EQ(reading.windows, (std::vector { window(10, 0, in(10), "a"), window(100, 40, in(60), "b") }));
    // Window a has 0 of 10 left against 40 of 100 for b, so it is the primary one.
    EXPECT_EQ(reading.primary(), reading.windows[0]);

    // A lone policy serves a member of another name; two policies do not.
    EXPECT_EQ(readingOf({ { "RateLimit", "x;r=5" }, { "RateLimit-Policy", "p;q=50" } }).windows,
        std::vector { window(50, 5, std::nullopt, "x") });
    EXPECT_EQ(readingOf({ { "RateLimit", "x;r=5" }, { "RateLimit-Policy", "p;q=50, s;q=9" } }).windows,
        std::vector { window(std::nullopt, 5, std::nullopt, "x") });
    // A member needs a readable r to become a window; a reset alone, a word or a bare name is
    // dropped.
    EXPECT_TRUE(readingOf({ { "RateLimit", "x;t=5, y;r=many, z" } }).windows.empty());
}

TEST(RateLimitReading, ParseMember)
{
    EXPECT_EQ(RateLimit::parseMember("\"default\";r=50;t=30"),
        (RateLimit::Member { "default", { { "r", "50" }, { "t", "30" } } }));
    // Keys are lowercased and the later duplicate wins, so Q=1 gives way to q=2. Parts with no
    // equals sign, no key or no value are dropped. Spaces next to the equals sign stay, which
    // makes "r " a different key from "r".
    EXPECT_EQ(RateLimit::parseMember(" p ; Q=\"1\" ;q=2; bare; =x; y=; r = 3"),
        (RateLimit::Member { "p", { { "q", "2" }, { "r ", " 3" } } }));
    EXPECT_EQ(RateLimit::parseMember(""), RateLimit::Member {});
}

TEST(RateLimitReading, RetryAfter)
{
    EXPECT_EQ(readingOf({ { "Retry-After", "120" } }).retryAt, in(120));
    // A date, even one in the past, is that moment; the transport joins repeated headers with commas.
    EXPECT_EQ(readingOf({ { "Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT" } }).retryAt, epoch(1'445'412'480));
    EXPECT_EQ(readingOf({ { "Retry-After", "soon" } }).retryAt, std::nullopt);
    EXPECT_EQ(readingOf({}).retryAt, std::nullopt);
    // Surrounding spaces and tabs are trimmed here, and a negative delay means now rather than a
    // past moment.
    EXPECT_EQ(RateLimit::retryAfter(" \t-3 ", now), now);
    EXPECT_EQ(RateLimit::httpDate("Wed, 21 Oct 2015 07:28:00 GMT trailing"), std::nullopt);
}

TEST(RateLimitReading, RawKeepsRateLimitHeadersOnlyInOrder)
{
    // Retry-After must match as a whole name in any letter case, so Retry-After-Extra is left out.
    // X-RateLimit-Used is kept although it fills no window.
    const RateLimitReading reading
        = readingOf({ { "Content-Type", "application/json" }, { "X-RateLimit-Used", "3" }, { "X-Rate-Limit", "no" },
            { "RateLimit-Policy", "p;q=1" }, { "Retry-After-Extra", "1" }, { "retry-after", "5" } });
    EXPECT_EQ(reading.raw,
        (std::vector<Header> { { "X-RateLimit-Used", "3" }, { "RateLimit-Policy", "p;q=1" }, { "retry-after", "5" } }));
}

TEST(RateLimitReading, PrimaryIsTheWindowClosestToRunningOut)
{
    const auto primaryOf = [](std::vector<RateLimitWindow> windows) {
        RateLimitReading reading;
        reading.windows = std::move(windows);
        return reading.primary();
    };
    EXPECT_EQ(primaryOf({ window(1000, 10), window(60, 0) }), window(60, 0));
    // Both are half used, so the smaller count left, 5 against 50, decides.
    EXPECT_EQ(primaryOf({ window(100, 50), window(10, 5) }), window(10, 5));
    // Without a limit there is no fraction, but a window with nothing left still comes first.
    EXPECT_EQ(primaryOf({ window(100, 90), window(std::nullopt, 0) }), window(std::nullopt, 0));
    // With something left, a window of unknown limit yields to one whose fraction is known, even
    // at 90 of 100.
    EXPECT_EQ(primaryOf({ window(std::nullopt, 3), window(100, 90) }), window(100, 90));
    // On a full tie the earlier window stays.
    EXPECT_EQ(primaryOf({ window(10, 5, std::nullopt, "a"), window(10, 5, std::nullopt, "b") })->name, "a");
    EXPECT_EQ(primaryOf({}), std::nullopt);
    // The fraction is capped at 1, and a limit of zero gives none instead of a division by zero.
    EXPECT_EQ(window(10, 15).fraction(), 1.0);
    EXPECT_EQ(window(0, 5).fraction(), std::nullopt);
}

TEST(RateLimitReading, HostComesFromTheCallerOrTheFinalURL)
{
    HTTPResponse response(200);
    response.url = "https://API.example.com:8443/items?page=2";
    // The host loses its port but keeps its capitals; lowercasing is left to the book's key.
    EXPECT_EQ(RateLimitReading::read(response, std::nullopt, now).host, "API.example.com");
    // An empty host from the caller is taken as given; only a missing one falls back to the URL.
    EXPECT_EQ(RateLimitReading::read(response, std::string(), now).host, "");
    response.url = "urn:example:thing";
    EXPECT_EQ(RateLimitReading::read(response, std::nullopt, now).host, "");
}

TEST(RateLimitReading, NumbersReadWholeTextsOnly)
{
    EXPECT_EQ(RateLimit::integer("+42"), 42);
    EXPECT_EQ(RateLimit::integer("-9223372036854775808"), INT64_MIN);
    // The digits 9223372036854775808 are one past the int64 maximum and must be refused, not
    // wrapped or clamped.
    for (const char* text : { "", "+", "-", " 1", "1 ", "1.0", "9223372036854775808", "0x10", "+-1" })
        EXPECT_EQ(RateLimit::integer(text), std::nullopt) << text;
    EXPECT_EQ(RateLimit::decimal("-1.5e2"), -150.0);
    EXPECT_EQ(RateLimit::decimal(".5"), 0.5);
    // Infinity, NaN and an overflowing exponent are refused, so callers get a finite number or
    // nothing.
    for (const char* text : { "", ".", "1e", " 1", "nan", "inf", "1e999", "0x10", "12s" })
        EXPECT_EQ(RateLimit::decimal(text), std::nullopt) << text;
}

} // namespace
} // namespace vellumbry
