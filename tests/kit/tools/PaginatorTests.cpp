/*
 * Drives whole pagination runs against a scripted local server with a fake clock and sleep, then
 * checks the URL helpers on their own. A run sends a page, reports its rate reading, waits and
 * retries if the server asks for it, records the page and works out the next request by the chosen
 * mode until a reason to stop appears. The fixture collects the events while the server records
 * the targets asked for, so a test can compare what was reported with what was really sent. Limits
 * on time, pages, bytes and waits each have a test, as do cancellation and the rule that a run
 * stays on its first origin.
 */
#include "tools/Paginator.h"

#include "support/LocalHTTPServer.h"
#include "transport/HTTPClient.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;
using Kind = PaginationStop::Kind;

// A clock that moves only when the run sleeps, and a sleep that only records.
struct FakeTime {
    // A fixed starting point, so that instants such as the end of a wait can be compared exactly.
    Instant current = Instant(std::chrono::duration<double>(1'700'000'000));
    std::vector<double> sleeps;

    Paginator::Sleep sleep()
    {
        // Both functions capture `this`, so the object must outlive the run that uses them.
        return [this](double seconds) {
            sleeps.push_back(seconds);
            // Moving the clock makes the wait count towards the time limit and the elapsed time,
            // as a real sleep would.
            current = instantAfter(current, seconds);
        };
    }
    Paginator::Clock clock()
    {
        return [this] { return current; };
    }
};

// Serves pages from a table of targets; an unknown target is a 404. Records what was asked.
class PagedServer {
public:
    using Page = LocalHTTPServer::Response;

    PagedServer()
        : server_([this](const LocalHTTPServer::Request& request) {
            // The handler runs on the server's side while the test thread adds pages or reads the
            // targets, so the tables are used under the mutex.
            const std::lock_guard lock(mutex_);
            // Recorded before the lookup, so retries and requests for unknown targets appear in
            // the list too.
            targets_.push_back(request.target);
            // Scripted answers are used up one at a time; once the list is empty, the lookup falls
            // through to the target's lasting page.
            if (const auto script = scripts_.find(request.target);
                script != scripts_.end() && !script->second.empty()) {
                Page page = script->second.front();
                script->second.erase(script->second.begin());
                return page;
            }
            const auto found = pages_.find(request.target);
            return found == pages_.end() ? Page { 404, {}, "missing" } : found->second;
        })
    {
    }

    void page(const std::string& target, Page page)
    {
        const std::lock_guard lock(mutex_);
        pages_[target] = std::move(page);
    }
    // Answers given once each, in order, before the target's page.
    void first(const std::string& target, std::vector<Page> answers)
    {
        const std::lock_guard lock(mutex_);
        scripts_[target] = std::move(answers);
    }
    // Returns a copy made under the lock, so the caller can compare it while the server is still
    // running.
    std::vector<std::string> targets()
    {
        const std::lock_guard lock(mutex_);
        return targets_;
    }
    std::string url(std::string_view path) const { return server_.url(path); }
    // Has no trailing slash or path; one test cuts the port out of it by position.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

private:
    std::mutex mutex_; // guards pages_, scripts_ and targets_
    std::map<std::string, Page> pages_;
    std::map<std::string, std::vector<Page>> scripts_;
    std::vector<std::string> targets_;
    // Declared last so that it is built after the tables and the mutex and destroyed before them.
    // Its handler uses them, so it mustn't be running without them.
    LocalHTTPServer server_;
};

// Passes no parameter name, so each mode uses its default, such as `page` or `offset`. The default
// time limit of 3600 is the highest the settings allow, which keeps it out of the way of tests
// that aren't about it.
PaginationSettings settings(PageMode mode, std::string nextPath = {}, std::string itemsPath = "items",
    std::int64_t pageSize = 1, std::int64_t firstPage = 1, std::int64_t maxPages = 100, double timeLimit = 3600)
{
    return PaginationSettings::make(
        mode, std::move(nextPath), std::nullopt, firstPage, pageSize, std::move(itemsPath), maxPages, timeLimit);
}

// The request carries a credential header, the kind of header that makes it matter whether a next
// page is on another server.
PreparedRequest request(std::string url)
{
    PreparedRequest prepared;
    prepared.method = "GET";
    prepared.url = std::move(url);
    prepared.headers = { { "Authorization", "Bearer secret" } };
    return prepared;
}

// Each test gets a fresh fixture, but several runs within one test share its events, clock and
// recorded targets, so the checks after them see the sum of those runs.
class PaginatorRun : public ::testing::Test {
protected:
    PaginationResult run(
        const PreparedRequest& first, const PaginationSettings& settings, const CancelToken& cancel = CancelToken())
    {
        // Requests go through the real client and a real connection; time alone is faked. The
        // token goes both to the client and to the run, so cancelling reaches a request in flight
        // as well as the steps between.
        const Paginator::Send send = [&](const PreparedRequest& page) { return client.send(page, {}, cancel); };
        return Paginator::run(
            first, settings, send, time.sleep(), time.clock(),
            [&](const PaginationEvent& event) { events.push_back(event); }, cancel);
    }

    // Picks the waits out of the mixed list of events, in the order they were reported.
    std::vector<PaginationEvent::Waiting> waits() const
    {
        std::vector<PaginationEvent::Waiting> found;
        for (const PaginationEvent& event : events) {
            if (const auto* waiting = std::get_if<PaginationEvent::Waiting>(&event.value))
                found.push_back(*waiting);
        }
        return found;
    }

    // A page whose items couldn't be counted stays in the list as an empty entry, apart from a
    // page that counted 0.
    static std::vector<std::optional<std::int64_t>> itemCounts(const PaginationResult& result)
    {
        std::vector<std::optional<std::int64_t>> counts;
        for (const FetchedPage& page : result.pages)
            counts.push_back(page.items);
        return counts;
    }

    PagedServer server;
    HTTPClient client;
    FakeTime time;
    std::vector<PaginationEvent> events;
};

TEST_F(PaginatorRun, FollowsLinkHeadersUntilNoNextRelation)
{
    // The pages go through the forms a link header can take: several links in one header, an
    // unquoted relation in capitals, and a relation list holding `next` among others. The last
    // page offers just `prev`, which ends the run.
    server.page(
        "/items", { 200, { { "Link", "</items?p=0>; rel=\"prev\", </items?p=2>; REL=NEXT" } }, R"({"items":[1,2]})" });
    server.page("/items?p=2",
        { 200, { { "Link", "<" + server.url("/items?p=3") + ">; rel=\"next last\"" } }, R"({"items":[3]})" });
    server.page("/items?p=3", { 200, { { "Link", "</items?p=2>; rel=prev" } }, "not json" });

    const PaginationResult result = run(request(server.url("/items")), settings(PageMode::linkHeader));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::lastPage));
    EXPECT_EQ(server.targets(), (std::vector<std::string> { "/items", "/items?p=2", "/items?p=3" }));
    // The last body isn't JSON, so it has no count, but this mode takes its next page from the
    // header and the run still ends normally. The total of 3 comes from the two counted pages.
    EXPECT_EQ(itemCounts(result), (std::vector<std::optional<std::int64_t>> { 2, 1, std::nullopt }));
    EXPECT_EQ(result.pages.at(2).body, "not json");
    EXPECT_EQ(result.pages.at(2).number, 3);
    EXPECT_EQ(result.itemCount(), 3);
    // Every response is reported as a reading before its page.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<RateLimitReading>(events[0].value));
    EXPECT_EQ(std::get<FetchedPage>(events[1].value), result.pages[0]);
}

TEST_F(PaginatorRun, ResolvesARelativeNextURLAgainstTheFinalURL)
{
    // After the redirect the page's own address is `/v2/list`, so `list?p=2` becomes
    // `/v2/list?p=2`. Resolved against the address first asked for, it would be `/list?p=2`, which
    // is a 404 here. The empty string on the second page means there is no next one.
    server.page("/start", { 302, { { "Location", "/v2/list" } }, "" });
    server.page("/v2/list", { 200, {}, R"({"data":{"items":[1,2]},"links":{"next":"list?p=2"}})" });
    server.page("/v2/list?p=2", { 200, {}, R"({"data":{"items":[3]},"links":{"next":""}})" });

    const PaginationResult result
        = run(request(server.url("/start")), settings(PageMode::nextURL, "$.links.next", "data.items"));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::lastPage));
    EXPECT_EQ(server.targets(), (std::vector<std::string> { "/start", "/v2/list", "/v2/list?p=2" }));
    EXPECT_EQ(result.itemCount(), 3);
}

TEST_F(PaginatorRun, CursorsGoIntoTheFirstRequestExactly)
{
    // The first cursor is a number above 2^53, which a double would round to a neighbour, so its
    // digits must be kept. In the second, `+` and `=` are escaped, since a bare `+` is commonly
    // read as a space.
    server.page("/feed?limit=2", { 200, {}, R"({"items":[1],"meta":{"next_cursor":9007199254740993}})" });
    server.page(
        "/feed?limit=2&cursor=9007199254740993", { 200, {}, R"({"items":[2],"meta":{"next_cursor":"a+b/c="}})" });
    server.page("/feed?limit=2&cursor=a%2Bb/c%3D", { 200, {}, R"({"items":[3],"meta":{"next_cursor":"a+b/c="}})" });

    const PaginationResult result
        = run(request(server.url("/feed?limit=2")), settings(PageMode::cursor, "meta.next_cursor"));
    // The third page returns the cursor that led to it, so the next URL equals one already
    // fetched. The run stops before sending it, hence three requests and not four.
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::repeated));
    EXPECT_EQ(result.pages.size(), 3u);
    EXPECT_EQ(server.targets().size(), 3u);
}

TEST_F(PaginatorRun, PageNumbersCountFromTheFirstPageUntilAnEmptyPage)
{
    server.page("/list?sort=name&page=0", { 200, {}, R"({"items":[1,2,3]})" });
    server.page("/list?sort=name&page=1", { 200, {}, R"({"items":[4]})" });
    server.page("/list?sort=name&page=2", { 200, {}, R"({"items":[]})" });

    // The `page=9` already in the URL is dropped and the run's own number is put at the end,
    // starting from the first page setting of 0. The empty page that ends the run is still kept in
    // the result.
    const PaginationResult result
        = run(request(server.url("/list?page=9&sort=name")), settings(PageMode::pageNumber, {}, "items", 1, 0));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::lastPage));
    EXPECT_EQ(itemCounts(result), (std::vector<std::optional<std::int64_t>> { 3, 1, 0 }));
}

TEST_F(PaginatorRun, OffsetsStepByThePageSizeUntilAShortPage)
{
    server.page("/rows?offset=0", { 200, {}, "[1,2,3]" });
    server.page("/rows?offset=3", { 200, {}, "[4,5,6]" });
    server.page("/rows?offset=6", { 200, {}, "[7]" });

    // Offsets start at 0 whatever the first page setting says, here 5, and grow by the page size
    // of 3. The third page has 1 item, fewer than 3, so no request for offset 9 follows. The empty
    // items path counts the body itself.
    const PaginationResult result = run(request(server.url("/rows")), settings(PageMode::offset, {}, "", 3, 5));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::lastPage));
    EXPECT_EQ(itemCounts(result), (std::vector<std::optional<std::int64_t>> { 3, 3, 1 }));
}

TEST_F(PaginatorRun, BodiesThatAreNotJSON)
{
    server.page("/text?page=1", { 200, {}, "plain" });
    server.page("/text", { 200, {}, "" });
    server.page("/scalar", { 200, { { "Link", "</text>; rel=next" } }, "42" });

    // Counting pages needs the item count to know when to end, so a body without the array stops
    // the run at once. The page is still kept, without a count.
    const PaginationResult numbered = run(request(server.url("/text")), settings(PageMode::pageNumber));
    EXPECT_EQ(numbered.stop, PaginationStop::noItems("items"));
    EXPECT_EQ(itemCounts(numbered), (std::vector<std::optional<std::int64_t>> { std::nullopt }));
    EXPECT_EQ(
        run(request(server.url("/text")), settings(PageMode::nextURL, "next")).stop, PaginationStop::of(Kind::notJSON));
    EXPECT_EQ(
        run(request(server.url("/text")), settings(PageMode::cursor, "next")).stop, PaginationStop::of(Kind::notJSON));
    // A lone scalar is JSON: there is simply no next value in it.
    EXPECT_EQ(run(request(server.url("/scalar")), settings(PageMode::nextURL, "next")).stop,
        PaginationStop::of(Kind::lastPage));
    // The Link header alone decides in its mode.
    EXPECT_EQ(run(request(server.url("/scalar")), settings(PageMode::linkHeader)).pages.size(), 2u);
}

TEST_F(PaginatorRun, NeverLeavesTheFirstRequestsOrigin)
{
    // Takes the server's port and adds one, giving an origin that differs from the server's in
    // nothing but the port.
    const std::string port = std::to_string(std::stoi(server.origin().substr(server.origin().rfind(':') + 1)) + 1);
    server.page(
        "/a", { 200, { { "Link", "<http://localhost" + server.origin().substr(16) + "/b>; rel=next" } }, "[]" });
    server.page("/c", { 200, { { "Link", "<http://127.0.0.1:" + port + "/d>; rel=next" } }, "[]" });
    // The scheme in capitals is still the same origin, so `/f` is fetched; its own link changes
    // the scheme to https and ends the run there.
    server.page(
        "/e", { 200, { { "Link", "<HTTP://127.0.0.1" + server.origin().substr(16) + "/f>; rel=next" } }, "[]" });
    server.page("/f", { 200, { { "Link", "<https://127.0.0.1/g>; rel=next" } }, "[]" });

    EXPECT_EQ(
        run(request(server.url("/a")), settings(PageMode::linkHeader)).stop, PaginationStop::otherHost("localhost"));
    EXPECT_EQ(
        run(request(server.url("/c")), settings(PageMode::linkHeader)).stop, PaginationStop::otherHost("127.0.0.1"));
    const PaginationResult result = run(request(server.url("/e")), settings(PageMode::linkHeader));
    EXPECT_EQ(result.stop, PaginationStop::otherHost("127.0.0.1"));
    EXPECT_EQ(result.pages.size(), 2u);
    // Covers all three runs: `/b`, `/d` and `/g` were not asked for, so the origin is checked
    // before sending and not after.
    EXPECT_EQ(server.targets(), (std::vector<std::string> { "/a", "/c", "/e", "/f" }));
}

TEST_F(PaginatorRun, StopsAtAPageAlreadyFetched)
{
    // One link is relative and the other absolute, so the repeat is noticed only if resolved URLs
    // are compared. The first request counts as fetched too.
    server.page("/loop", { 200, { { "Link", "</loop2>; rel=next" } }, "[]" });
    server.page("/loop2", { 200, { { "Link", "<" + server.url("/loop") + ">; rel=next" } }, "[]" });
    const PaginationResult result = run(request(server.url("/loop")), settings(PageMode::linkHeader));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::repeated));
    EXPECT_EQ(result.pages.size(), 2u);
}

TEST_F(PaginatorRun, WaitsWhenTheServerAsksThenRetriesTheSamePage)
{
    // Both statuses are waited for when they name a time. The retries go to the same target and
    // the two refused answers don't become pages, so one page remains after waits of 2 and 1
    // seconds.
    server.first("/slow", { { 429, { { "Retry-After", "2" } }, "" }, { 503, { { "Retry-After", "1" } }, "" } });
    server.page("/slow", { 200, {}, "[1]" });

    const PaginationResult result = run(request(server.url("/slow")), settings(PageMode::linkHeader, {}, ""));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::lastPage));
    EXPECT_EQ(time.sleeps, (std::vector<double> { 2, 1 }));
    EXPECT_EQ(result.waited, 3);
    ASSERT_EQ(waits().size(), 2u);
    EXPECT_EQ(waits()[0].why, "The server answered 429 Too Many Requests.");
    EXPECT_EQ(waits()[1].why, "The server answered 503 Service Unavailable.");
    EXPECT_EQ(result.pages.size(), 1u);
    // The reading is replaced with each answer, so the final success is what remains and not the
    // 429 before it.
    EXPECT_EQ(result.lastRate->status, 200);
}

TEST_F(PaginatorRun, GivesUpAfterFiveWaitsForOnePage)
{
    server.page("/busy", { 429, {}, "" });
    const PaginationResult result = run(request(server.url("/busy")), settings(PageMode::linkHeader));
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::tooManyWaits));
    // Without a time from the server the wait starts at 5 seconds and doubles, but the fifth is 60
    // where doubling would give 80. Together they make 135.
    EXPECT_EQ(time.sleeps, (std::vector<double> { 5, 10, 20, 40, 60 }));
    EXPECT_EQ(result.waited, 135);
    EXPECT_EQ(waits().size(), 5u);
    EXPECT_TRUE(result.pages.empty());
    // The first request and one retry after each of the five waits; the sixth refusal ends the
    // run.
    EXPECT_EQ(server.targets().size(), 6u);
    EXPECT_EQ(result.lastRate->status, 429);
}

TEST_F(PaginatorRun, UnavailableWithoutRetryTimeAndWaitsPastTheDeadlineStop)
{
    // A 503 that names no time is treated as an error right away, while a 429 without one is
    // retried.
    server.page("/down", { 503, {}, "" });
    server.page("/later", { 429, { { "Retry-After", "60" } }, "" });
    EXPECT_EQ(run(request(server.url("/down")), settings(PageMode::linkHeader)).stop, PaginationStop::httpError(503));
    // The time limit is 10 seconds and the server asks for 60, so the run stops at once instead of
    // sleeping towards a deadline it can't meet. No waiting event is reported either.
    const PaginationResult result
        = run(request(server.url("/later")), settings(PageMode::linkHeader, {}, "", 1, 1, 100, 10));
    EXPECT_EQ(result.stop, PaginationStop::waitTooLong(60));
    EXPECT_TRUE(waits().empty());
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_EQ(
        run(request(server.url("/missing")), settings(PageMode::linkHeader)).stop, PaginationStop::httpError(404));
}

TEST_F(PaginatorRun, AnEmptyWindowWaitsForItsResetBetweenPages)
{
    // The last request of the window has been spent, and the reset of 30 is taken as seconds from
    // now.
    const LocalHTTPServer::Headers empty { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "30" } };
    server.page("/p1", { 200, { { "Link", "</p2>; rel=next" }, empty[0], empty[1] }, "[]" });
    server.page("/p2", { 200, { { "Link", "</p3>; rel=next" }, empty[0], empty[1] }, "[]" });

    // The cap of 2 pages is checked before the wait, so `/p2` with its own empty window doesn't
    // cause a second one, and `/p3` isn't requested.
    const PaginationResult result = run(request(server.url("/p1")), settings(PageMode::linkHeader, {}, "", 1, 1, 2));
    EXPECT_EQ(result.stop, PaginationStop::pageLimit(2));
    // One wait between the two pages; none after the page that reached the cap.
    EXPECT_EQ(time.sleeps, std::vector<double> { 30 });
    ASSERT_EQ(waits().size(), 1u);
    EXPECT_EQ(waits()[0].why, "No requests left in the rate-limit window.");
    EXPECT_EQ(waits()[0].until, instantAfter(Instant(std::chrono::duration<double>(1'700'000'000)), 30));
    // The 30.0 seconds elapsed come from the fake clock, which the recorded sleep moved on.
    EXPECT_EQ(
        result.summary(), "2 pages, 0 items in 30.0 s (waited 0:30 for the rate limit). Stopped at the 2-page cap.");
}

TEST_F(PaginatorRun, TimeLimitBeforeTheFirstRequest)
{
    int calls = 0;
    // The first reading is the start of the run; later ones are 10,000 seconds on, past the limit
    // of 3600. The deadline must therefore be checked before the first request, not just between
    // pages.
    const Paginator::Clock jumping = [&] { return instantAfter(time.current, calls++ == 0 ? 0 : 10'000); };
    // Throws if it is called, so a request sent too early would change the reason for the stop.
    const Paginator::Send never = [](const PreparedRequest&) -> HTTPResponse { throw std::logic_error("sent"); };
    const PaginationResult result
        = Paginator::run(request(server.url("/x")), settings(PageMode::linkHeader), never, time.sleep(), jumping);
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::timeLimit));
    EXPECT_TRUE(result.pages.empty());
    EXPECT_EQ(result.lastRate, std::nullopt);
}

TEST_F(PaginatorRun, CancellingDuringAWaitLeavesTheWaitUncounted)
{
    server.first("/w", { { 429, { { "Retry-After", "3" } }, "" }, { 429, { { "Retry-After", "7" } }, "" } });
    server.page("/w", { 200, {}, "[]" });
    CancelToken cancel;
    int sleeps = 0;
    const Paginator::Send send = [&](const PreparedRequest& page) { return client.send(page, {}, cancel); };
    // The first wait returns normally and counts its 3 seconds. The second is broken off by the
    // exception, so its 7 seconds must not be added, and the run ends as cancelled and not as
    // failed.
    const Paginator::Sleep sleep = [&](double) {
        if (++sleeps == 2) {
            cancel.cancel();
            throw CancellationError();
        }
    };
    const PaginationResult result = Paginator::run(
        request(server.url("/w")), settings(PageMode::linkHeader), send, sleep, time.clock(), {}, cancel);
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::cancelled));
    EXPECT_EQ(result.waited, 3);
}

TEST(Paginator, CancellingDuringARequestIsNotAFailure)
{
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the request until `release` is set, so the cancellation is certain to come while it is
    // in flight. `arrived` can be set just once, so the run mustn't send a second request.
    LocalHTTPServer stalling([&](const LocalHTTPServer::Request&) {
        arrived.set_value();
        released.wait();
        return LocalHTTPServer::Response { 200, {}, "[]" };
    });
    HTTPClient client;
    CancelToken cancel;
    std::thread canceller([&] {
        // Waiting for the handler makes sure that the request has reached the server before the
        // token is cancelled.
        arrived.get_future().wait();
        cancel.cancel();
    });
    // This overload takes the client itself, with no sleep or clock passed in.
    const PaginationResult result
        = Paginator::run(request(stalling.url("/slow")), settings(PageMode::linkHeader), client, {}, cancel);
    canceller.join();
    // Comes after the run has returned, so no answer could have ended it; the handler must then be
    // let go or it would wait for good.
    release.set_value();
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::cancelled));
}

TEST(Paginator, ASendThatFailsStopsWithTheRunnersSentence)
{
    std::string url;
    {
        // The server is gone at the end of this block, which leaves an address with nothing
        // listening on it.
        LocalHTTPServer closed([](const LocalHTTPServer::Request&) { return LocalHTTPServer::Response {}; });
        url = closed.url("/gone");
    }
    HTTPClient client;
    const PaginationResult result = Paginator::run(request(url), settings(PageMode::linkHeader), client);
    // The stop carries the sentence with the host name, which differs from the one the burst
    // reports for the same failure.
    EXPECT_EQ(result.stop, PaginationStop::failed("Couldn’t connect to 127.0.0.1. Is the server running?"));
    EXPECT_EQ(result.stop.message(), "Stopped: Couldn’t connect to 127.0.0.1. Is the server running?");
}

TEST(Paginator, StopsOnceThePagesPassTheByteCap)
{
    // Two bodies together stay 2048 bytes below the cap and the third passes it. The page that
    // passes it is kept, hence three pages.
    const std::string body(Pagination::maxBytes / 2 - 1024, 'x');
    int sent = 0;
    const Paginator::Send send = [&](const PreparedRequest& page) {
        HTTPResponse response(200);
        response.body = body;
        // Each answer links to a new target, so neither a missing link nor a repeat can end the
        // run before the byte cap does.
        response.headers = { { "Link", "</n" + std::to_string(++sent) + ">; rel=next" } };
        // The relative link is resolved against the address in the response, so the fake has to
        // fill it in.
        response.url = page.url;
        return response;
    };
    FakeTime time;
    const PaginationResult result = Paginator::run(
        request("https://api.example/n0"), settings(PageMode::linkHeader), send, time.sleep(), time.clock());
    EXPECT_EQ(result.stop, PaginationStop::of(Kind::sizeLimit));
    EXPECT_EQ(result.pages.size(), 3u);
}

// The old parameter is removed wherever it stands and the new one is added last, before any
// fragment. Names are compared after decoding, so `p%61ge` counts as `page` while `pages` is left
// alone. A `+` already in the query is escaped as well. Text that isn't a URL comes back
// unchanged.
TEST(Paginator, QueryParameterIsReplacedAtTheEnd)
{
    EXPECT_EQ(Paginator::url("https://h/x?page=1&sort=name", "page", "2"), "https://h/x?sort=name&page=2");
    EXPECT_EQ(Paginator::url("https://h/x?q=a+b&page=1#top", "page", "2"), "https://h/x?q=a%2Bb&page=2#top");
    EXPECT_EQ(Paginator::url("https://h/x", "cursor", "a+b=&c d"), "https://h/x?cursor=a%2Bb%3D%26c%20d");
    EXPECT_EQ(Paginator::url("https://h/x?p%61ge=1&pages=3", "page", "2"), "https://h/x?pages=3&page=2");
    EXPECT_EQ(Paginator::url("not a url", "page", "2"), "not a url");
}

TEST(Paginator, NextLink)
{
    const std::optional<std::string> base = "https://api.example/v1/items?page=1";
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> next;
    };
    // Relation names match without regard to case and as whole words, so `nextpage` doesn't count.
    // Spaces around the equals sign are accepted. A target without its closing bracket, or with a
    // space in it, gives no link instead of a guess.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "<https://api.example/v1/items?page=2>; rel=\"next\"", "https://api.example/v1/items?page=2" },
        { "</v1/items?page=0>; rel=prev, </v1/items?page=2>; rel=NEXT", "https://api.example/v1/items?page=2" },
        { "<?page=3>; title=\"x\"; rel=\"next last\"", "https://api.example/v1/items?page=3" },
        { "<other>; rel = next", "https://api.example/v1/other" },
        { "</v1/items?page=0>; rel=prev", std::nullopt },
        { "<https://api.example/a>; rel=nextpage", std::nullopt },
        { "<https://api.example/a; rel=next", std::nullopt },
        { "<a b>; rel=next", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paginator::nextLink(c.header, base), c.next) << c.header.value_or("(none)");
    // Without a base a relative target can't be made into a full URL, so there is no next link.
    EXPECT_EQ(Paginator::nextLink("</relative>; rel=next", std::nullopt), std::nullopt);
}

// Scheme, host and port must all agree, with a missing port read as the scheme's default: 443 for
// https and 80 for http. Letter case in scheme and host doesn't matter.
TEST(Paginator, SameOrigin)
{
    EXPECT_TRUE(Paginator::sameOrigin("https://api.example/a", "HTTPS://API.Example:443/b"));
    EXPECT_TRUE(Paginator::sameOrigin("http://api.example:80/a", "http://api.example/b"));
    EXPECT_FALSE(Paginator::sameOrigin("https://api.example/a", "https://api.example:8443/a"));
    EXPECT_FALSE(Paginator::sameOrigin("https://api.example/a", "http://api.example/a"));
    EXPECT_FALSE(Paginator::sameOrigin("https://api.example/a", "https://cdn.example/a"));
    // There is no default port for other schemes such as ftp, so the result is empty. In the next
    // line neither the user name nor the colons inside the bracketed address are mistaken for the
    // port.
    EXPECT_EQ(Paginator::effectivePort("ftp://files.example/x"), std::nullopt);
    EXPECT_EQ(Paginator::effectivePort("https://user@[::1]:8443/x"), 8443);
}

} // namespace
} // namespace vellumbry
