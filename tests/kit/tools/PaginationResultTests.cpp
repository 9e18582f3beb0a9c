/*
 * Checks the values around a paginated run: the settings that bound it, the reasons for which it
 * can stop, and the summary sentence of its result. Settings are clamped when they are made, so a
 * run starts from limits already in range. A stop carries its kind together with a detail such as
 * a status, host or wait, and the result puts the stop's message after its own figures. The tests
 * compare whole sentences, so rounding and singular forms are part of what is pinned.
 */
#include "tools/PaginationResult.h"
#include "tools/PaginationSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellumbry {
namespace {

using Kind = PaginationStop::Kind;

TEST(PaginationSettings, ClampsAndDefaults)
{
    // Fixes the next path and the items path and lets the cases vary the rest. Page size and first
    // page come last because most cases leave them at their defaults.
    const auto make = [](PageMode mode, std::optional<std::string> parameter, std::int64_t pages, double time,
                          std::int64_t pageSize = 10, std::int64_t firstPage = 0) {
        return PaginationSettings::make(
            mode, "meta.next", std::move(parameter), firstPage, pageSize, "items", pages, time);
    };
    // Pages are held to 1 to 1000 and the time limit to 10 to 3600 seconds.
    EXPECT_EQ(make(PageMode::cursor, std::nullopt, 0, 5).maxPages, 1);
    EXPECT_EQ(make(PageMode::cursor, std::nullopt, 5000, 5).maxPages, 1000);
    EXPECT_EQ(make(PageMode::cursor, std::nullopt, 50, 5).timeLimit, 10);
    EXPECT_EQ(make(PageMode::cursor, std::nullopt, 50, 7200).timeLimit, 3600);
    // NaN compares false with both bounds, so an ordinary range check could let it through; it has
    // to come out as the lower limit.
    EXPECT_EQ(make(PageMode::cursor, std::nullopt, 50, std::nan("")).timeLimit, 10);
    EXPECT_EQ(make(PageMode::offset, std::nullopt, 50, 60, 0).pageSize, 1);
    EXPECT_EQ(make(PageMode::offset, std::nullopt, 50, 60, -3).pageSize, 1);
    // Zero is kept here, unlike for the page size, since some servers count their pages from 0.
    EXPECT_EQ(make(PageMode::pageNumber, std::nullopt, 50, 60, 5, 0).firstPage, 0);
    // A missing parameter name takes the default of the mode, and the link header mode has none.
    // An empty name that was given is kept as it is, as the loop below checks for each mode.
    EXPECT_EQ(make(PageMode::pageNumber, std::nullopt, 50, 60).parameter, "page");
    EXPECT_EQ(make(PageMode::linkHeader, std::nullopt, 50, 60).parameter, "");
    for (const PageMode mode : allPageModes)
        EXPECT_EQ(make(mode, std::string(), 50, 60).parameter, "");
}

TEST(PaginationSettings, ModesRoundTripTheirRawValues)
{
    // A mode turned into its raw value must be read back as the same mode; an unknown value gives
    // nothing instead of some default.
    for (const PageMode mode : allPageModes)
        EXPECT_EQ(pageMode(rawValue(mode)), mode);
    EXPECT_EQ(pageMode("pages"), std::nullopt);
    EXPECT_EQ(title(PageMode::linkHeader), "Link header (rel=\"next\")");
    EXPECT_EQ(defaultParameter(PageMode::offset), "offset");
}

TEST(PaginationStop, Messages)
{
    struct Case {
        PaginationStop stop;
        const char* message;
    };
    // Waits are rounded up to whole seconds, so 0.2 reads 0:01, and zero reads "now". The huge
    // wait is capped at the largest 64-bit integer, 9223372036854775807 seconds, which is
    // 2562047788015215 hours, 30 minutes and 7 seconds. An empty items path is named "the body".
    const Case cases[] = {
        { PaginationStop::pageLimit(100), "Stopped at the 100-page cap." },
        { PaginationStop::httpError(404), "Stopped: the server answered 404 Not Found." },
        { PaginationStop::failed("Couldn’t connect to the server."), "Stopped: Couldn’t connect to the server." },
        { PaginationStop::otherHost("cdn.example"),
            "Stopped: the next page is on cdn.example, another server, so your request’s headers weren’t sent there." },
        { PaginationStop::waitTooLong(90), "Stopped: the server asked to wait 1:30, past the time limit." },
        { PaginationStop::waitTooLong(0.2), "Stopped: the server asked to wait 0:01, past the time limit." },
        { PaginationStop::waitTooLong(0), "Stopped: the server asked to wait now, past the time limit." },
        { PaginationStop::waitTooLong(1e300),
            "Stopped: the server asked to wait 2562047788015215:30:07, past the time limit." },
        { PaginationStop::noItems(""), "Stopped: no array at “the body” to count items." },
        { PaginationStop::noItems("data"), "Stopped: no array at “data” to count items." },
        { PaginationStop::of(Kind::lastPage), "Reached the last page." },
        { PaginationStop::of(Kind::timeLimit), "Stopped at the time limit." },
        { PaginationStop::of(Kind::cancelled), "Cancelled." },
        { PaginationStop::of(Kind::repeated), "Stopped: the next page was one already fetched." },
        { PaginationStop::of(Kind::sizeLimit), "Stopped: the pages passed 209.7 MB." },
        { PaginationStop::of(Kind::tooManyWaits), "Stopped: the server kept answering 429 Too Many Requests." },
        { PaginationStop::of(Kind::notJSON), "Stopped: the page isn’t JSON, so there’s no next link in it." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stop.message(), c.message);
        EXPECT_EQ(c.stop.isLastPage(), c.stop.kind() == Kind::lastPage);
    }
    // Equality takes in the detail and not just the kind, which the other tests need when they
    // compare stops.
    EXPECT_NE(PaginationStop::httpError(404), PaginationStop::httpError(500));
}

TEST(PaginationResult, Summary)
{
    const auto page = [](std::optional<std::int64_t> items) { return FetchedPage { 1, 200, "{}", items }; };
    // The values after the stop are the elapsed seconds, the seconds waited and the last rate
    // reading, which is left empty here. The elapsed 2.44 is rounded to 2.4, and with no wait the
    // sentence leaves out the bracket.
    PaginationResult result { { page(100), page(100), page(50) }, PaginationStop::of(Kind::lastPage), 2.44, 0, {} };
    EXPECT_EQ(result.itemCount(), 250);
    EXPECT_EQ(result.summary(), "3 pages, 250 items in 2.4 s. Reached the last page.");
    // The wait reads as the countdown the sheet showed, rounded up: the seconds asked for, even
    // where they read longer than the run.
    result.waited = 30;
    EXPECT_EQ(result.summary(), "3 pages, 250 items in 2.4 s (waited 0:30 for the rate limit). Reached the last page.");
    // The 1.2 seconds waited are rounded up to 0:02, more than the 1.6 seconds of the run.
    const PaginationResult quick { { page(1), page(1), page(1), page(1) }, PaginationStop::of(Kind::lastPage), 1.6, 1.2,
        {} };
    EXPECT_EQ(quick.summary(), "4 pages, 4 items in 1.6 s (waited 0:02 for the rate limit). Reached the last page.");
    // 3600.5 is rounded up to 3601 seconds, which adds an hour field: 1:00:01. The elapsed time
    // stays in seconds.
    const PaginationResult hour { { page(1) }, PaginationStop::of(Kind::lastPage), 3725, 3600.5, {} };
    EXPECT_EQ(hour.summary(), "1 page, 1 item in 3725.0 s (waited 1:00:01 for the rate limit). Reached the last page.");

    // No page has an item count, so there is no total and the sentence leaves items out.
    const PaginationResult one { { page(std::nullopt) }, PaginationStop::pageLimit(1), 0.3, 0, {} };
    EXPECT_EQ(one.itemCount(), std::nullopt);
    EXPECT_EQ(one.summary(), "1 page in 0.3 s. Stopped at the 1-page cap.");
    // A single counted page is enough for a total, even if it counted zero; the uncounted page
    // adds nothing.
    const PaginationResult empty { { page(0), page(std::nullopt) }, PaginationStop::of(Kind::lastPage), 1, 0, {} };
    EXPECT_EQ(empty.summary(), "2 pages, 0 items in 1.0 s. Reached the last page.");
    const PaginationResult single { { page(1) }, PaginationStop::of(Kind::lastPage), 1, 0, {} };
    EXPECT_EQ(single.summary(), "1 page, 1 item in 1.0 s. Reached the last page.");
    const PaginationResult none { {}, PaginationStop::of(Kind::cancelled), 0.04, 0, {} };
    EXPECT_EQ(none.summary(), "0 pages in 0.0 s. Cancelled.");
}

} // namespace
} // namespace vellumbry
