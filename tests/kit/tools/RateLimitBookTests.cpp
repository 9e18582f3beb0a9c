/*
 * Checks what is done with rate limits once an answer has arrived: a book keeps a reading per
 * host, a wait in seconds is worked out from status, headers and attempt, and a reading is turned
 * into text. Book and wait cases start from a whole response, while text cases go straight from
 * headers to a reading. Both paths use one fixed moment, so no result depends on the real clock.
 */
#include "tools/RateLimit.h"
#include "tools/RateLimitBook.h"
#include "transport/HTTPResponse.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumbry {
namespace {

const Instant now = Instant(std::chrono::duration<double>(1'700'000'000));

HTTPResponse response(int status, std::vector<Header> headers)
{
    HTTPResponse answer(status);
    answer.headers = std::move(headers);
    answer.url = "https://api.example/items";
    return answer;
}

RateLimitReading reading(std::vector<Header> headers, std::int64_t status = 200)
{
    return RateLimitReading::read(headers, status, "api.example", now);
}

TEST(RateLimitBook, KeepsTheLatestReadingPerLowercasedHost)
{
    // The key is the host in lowercase, so the second record replaces the first instead of adding
    // a meter.
    RateLimitBook book;
    book.record(response(200, { { "X-RateLimit-Remaining", "5" } }), "API.Example", now);
    book.record(response(200, { { "X-RateLimit-Remaining", "4" } }), "api.example", now);
    ASSERT_EQ(book.meters.size(), 1u);
    const std::optional<RateLimitReading> found = book.reading("Api.EXAMPLE");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windows.at(0).remaining, 4);
    EXPECT_EQ(found->host, "api.example");

    // An empty host must leave the book untouched through either form of record, hence the
    // comparison with a full copy.
    const RateLimitBook before = book;
    book.record(response(200, { { "X-RateLimit-Remaining", "1" } }), "", now);
    RateLimitReading nameless = reading({});
    nameless.host = "";
    book.record(nameless);
    EXPECT_EQ(book, before);

    // Only the key is lowercased; the stored reading keeps its host as written.
    RateLimitReading capitals = reading({ { "X-RateLimit-Remaining", "9" } });
    capitals.host = "Other.HOST";
    book.record(capitals);
    EXPECT_EQ(book.meters.at("other.host").host, "Other.HOST");
    EXPECT_EQ(book.reading("x"), std::nullopt);
}

TEST(RateLimitWait, TooManyRequestsAndUnavailable)
{
    EXPECT_EQ(RateLimit::wait(response(429, { { "Retry-After", "30" } }), 0, now), 30.0);
    // A date already past gives zero, not a negative wait, and the attempt number adds nothing.
    EXPECT_EQ(RateLimit::wait(response(503, { { "Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT" } }), 3, now), 0.0);
    // Without Retry-After a 503 has no wait, whereas a 429 falls back to the back-off below.
    EXPECT_EQ(RateLimit::wait(response(503, {}), 0, now), std::nullopt);
    // The wait doubles from 5 and stops at 60: attempt 3 gives 40, attempt 4 would give 80 and is
    // cut.
    const double backOff[] = { 5, 10, 20, 40, 60, 60 };
    for (int attempt = 0; attempt < 6; ++attempt)
        EXPECT_EQ(RateLimit::wait(response(429, {}), attempt, now), backOff[attempt]) << attempt;
    // A negative attempt counts as the first, and the largest int must reach the cap without
    // overflowing on the way.
    EXPECT_EQ(RateLimit::wait(response(429, {}), -2, now), 5.0);
    EXPECT_EQ(RateLimit::wait(response(429, {}), std::numeric_limits<int>::max(), now), 60.0);
    // A reset ahead is waited for whatever the attempt; one that has passed backs off.
    const std::vector<Header> resetIn12 { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset-After", "12" } };
    EXPECT_EQ(RateLimit::wait(response(429, resetIn12), 4, now), 12.0);
    // This reset is an epoch time before now, so attempt 1 backs off for 10 seconds.
    EXPECT_EQ(RateLimit::wait(
                  response(429, { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "1600000000" } }), 1, now),
        10.0);
}

TEST(RateLimitWait, SuccessfulAnswersWaitOnlyWhenNothingIsLeft)
{
    EXPECT_EQ(
        RateLimit::wait(response(200, { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "40" } }), 0, now),
        40.0);
    EXPECT_EQ(
        RateLimit::wait(response(200, { { "X-RateLimit-Remaining", "1" }, { "X-RateLimit-Reset", "40" } }), 0, now),
        std::nullopt);
    // Nothing is left, but without a reset there is no moment to wait for.
    EXPECT_EQ(RateLimit::wait(response(200, { { "X-RateLimit-Remaining", "0" } }), 0, now), std::nullopt);
    // The 304 and 404 cases carry the headers that made a 200 wait 40 seconds, so the status alone
    // rules the wait out.
    EXPECT_EQ(
        RateLimit::wait(response(304, { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "40" } }), 0, now),
        std::nullopt);
    EXPECT_EQ(
        RateLimit::wait(response(404, { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "40" } }), 0, now),
        std::nullopt);
}

TEST(RateLimitTexts, Low)
{
    struct Case {
        std::vector<Header> headers;
        std::int64_t status;
        bool low;
    };
    // With a limit, 9 of 100 is low and exactly a tenth is not. Without one, 0 is low and 5 is
    // not. A 429 or a Retry-After, even a past one, is enough without any window.
    const Case cases[] = {
        { { { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "9" } }, 200, true },
        { { { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "10" } }, 200, false },
        { { { "X-RateLimit-Remaining", "0" } }, 200, true },
        { { { "X-RateLimit-Remaining", "5" } }, 200, false },
        { { { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "-1" } }, 200, true },
        { {}, 429, true },
        { { { "Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT" } }, 200, true },
        { {}, 200, false },
    };
    // The message prints the last header value; the empty check is needed because back() on an
    // empty vector is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(reading(c.headers, c.status).isLow(), c.low) << (c.headers.empty() ? "" : c.headers.back().value);
}

TEST(RateLimitTexts, Summary)
{
    EXPECT_EQ(
        reading({ { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "42" }, { "X-RateLimit-Reset", "18" } })
            .summary(now),
        "42 of 60 left · resets in 0:18");
    EXPECT_EQ(reading({ { "X-RateLimit-Remaining", "7" } }).summary(now), "7 left");
    EXPECT_EQ(reading({ { "X-RateLimit-Limit", "5000" }, { "X-RateLimit-Reset", "3600" } }).summary(now),
        "limit 5000 · resets in 1:00:00");
    EXPECT_EQ(reading({ { "Retry-After", "90" } }, 429).summary(now), "retry in 1:30");
    // The summary is asked for 60 seconds after the reading, 50 past its reset, so the countdown
    // part becomes "now".
    EXPECT_EQ(
        reading({ { "X-RateLimit-Remaining", "1" }, { "X-RateLimit-Reset", "10" } }).summary(instantAfter(now, 60)),
        "1 left · resets in now");
    EXPECT_EQ(reading({ { "X-RateLimit-Used", "3" } }).summary(now), "Rate limit unknown");
    // A retry time far beyond any clock still reads.
    EXPECT_EQ(reading({ { "Retry-After", "1e300" } }, 429).summary(now), "retry in 2562047788015215:30:07");
}

TEST(RateLimitTexts, Countdown)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions round up, so 59.2 carries into 1:00. Zero, negatives and NaN read "now". Large
    // values stop at the int64 maximum, and the literal 9223372036854775807.0 needs that stop too,
    // since as a double it is 2^63, one too many for int64.
    const Case cases[] = { { 0.2, "0:01" }, { 59.2, "1:00" }, { 3599, "59:59" }, { 3600, "1:00:00" },
        { 90'187, "25:03:07" }, { 0, "now" }, { -4, "now" }, { std::numeric_limits<double>::quiet_NaN(), "now" },
        { -std::numeric_limits<double>::infinity(), "now" },
        { std::numeric_limits<double>::infinity(), "2562047788015215:30:07" },
        { 9223372036854775807.0, "2562047788015215:30:07" }, { 1e18, "277777777777777:46:40" } };
    for (const Case& c : cases)
        EXPECT_EQ(RateLimit::countdown(c.seconds), c.text) << c.seconds;
}

TEST(RateLimitTexts, RawText)
{
    EXPECT_EQ(reading({ { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "42" } }).rawText(),
        "X-RateLimit-Limit: 60\nX-RateLimit-Remaining: 42");
    EXPECT_EQ(reading({}).rawText(), "No rate-limit headers on the last response.");
}

} // namespace
} // namespace vellumbry
