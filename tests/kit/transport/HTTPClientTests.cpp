/*
 * Drives HTTPClient against small scripted servers inside the test process. Each test hands
 * TestHTTPServer a handler that plays the server's part, sends through the blocking send or the
 * callback-based start, and checks both what the client returned or threw and what the server
 * received. Handlers run while the test's own thread is busy sending, so the two sides share state
 * through Recorder, atomics, promises and mutexes. What a handler uses is declared before its
 * server and so outlives it. thrownBy turns an expected exception into a value that can be
 * inspected.
 */
#include "transport/HTTPClient.h"

#include "transport/KeptEvents.h"
#include "transport/ResponseTooLargeError.h"
#include "transport/URLError.h"

#include "building/TextRules.h"
#include "pipeline/SendFailure.h"

#include "TestRequests.h"
#include "base/AtomicFile.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

namespace vellumbry {
namespace {

using testing::TestHTTPServer;
using testing::TestIdentity;
using Exchange = TestHTTPServer::Exchange;
using namespace std::chrono_literals;

using testing::request;

// The requests a server saw, in arrival order.
class Recorder {
public:
    // Called from the server's handlers while the test thread may be reading, hence the lock.
    void add(const TestHTTPServer::Request& request)
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    // Returns a copy, so the caller can look through it without the lock while more requests
    // arrive.
    std::vector<TestHTTPServer::Request> all()
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;  // guards requests_
    std::vector<TestHTTPServer::Request> requests_;
};

// Runs the action and returns a copy of the error it throws. The handler for Error has to come
// before the one for std::exception, which would otherwise catch it. Any other standard exception
// is reported and passed on. If nothing is thrown there is no Error to return, so the failure is
// recorded and a logic_error ends the test.
template <typename Error> Error thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "nothing was thrown";
    throw std::logic_error("nothing was thrown");
}

TEST(HTTPClient, ReturnsStatusHeadersBodyAndTransactionFacts)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        // The headers go out unsorted, in mixed case and with X-B twice, to exercise the sorting
        // and joining checked below.
        exchange.respond(404, { { "X-B", "1" }, { "content-type", "text/plain" }, { "Accept", "x" }, { "X-B", "2" } },
            "missing");
    });
    HTTPClient client;
    // libcurl reads a bare "Name:" as a wish to drop that header, so sending X-Empty with no value
    // needs special care in the client.
    const auto response = client.send(request("GET", server.url("/a?b=c"), { { "X-One", "1" }, { "X-Empty", "" } }));

    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.statusText, "Not Found");
    EXPECT_EQ(response.body, "missing");
    ASSERT_GE(response.headers.size(), 4u);
    // headers is sorted by name without regard to case and joins repeated names with a comma. By
    // plain byte order the lower-case content-type would come after X-B.
    EXPECT_EQ(response.headers[0], (Header { "Accept", "x" }));
    EXPECT_EQ(response.headers[1].name, "Content-Length");
    EXPECT_EQ(response.headers[2], (Header { "content-type", "text/plain" }));
    EXPECT_EQ(response.headers[3], (Header { "X-B", "1, 2" }));
    // Each line as it came, in the same order: the two X-B lines stay two.
    ASSERT_EQ(response.headerLines.size(), response.headers.size() + 1);
    EXPECT_EQ(response.headerLines[3], (Header { "X-B", "1" }));
    EXPECT_EQ(response.headerLines[4], (Header { "X-B", "2" }));
    EXPECT_EQ(response.lines(), response.headerLines);
    EXPECT_EQ(response.url, server.url("/a?b=c"));
    EXPECT_EQ(response.httpVersion, "http/1.1");
    EXPECT_EQ(response.remoteAddress, "127.0.0.1");
    // The seven bytes of "missing"; headers are counted apart in headerBytes.
    EXPECT_EQ(response.transferredBytes, 7);
    EXPECT_GT(response.headerBytes.value_or(0), 0);
    EXPECT_EQ(response.redirects, 0);
    EXPECT_GT(response.timing.total, 0);
    EXPECT_FALSE(response.timing.reusedConnection);
    EXPECT_TRUE(response.timing.connect.has_value());

    const auto requests = seen.all();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/a?b=c");
    EXPECT_EQ(requests[0].header("X-One"), "1");
    EXPECT_EQ(requests[0].header("X-Empty"), "");
    EXPECT_FALSE(requests[0].has("Expect"));
}

TEST(HTTPClient, SecondSendReusesTheConnectionWithoutConnectPhases)
{
    TestHTTPServer server([](Exchange& exchange) { exchange.respond(200, {}, "ok"); });
    HTTPClient client;
    client.send(request("GET", server.url()));
    const auto second = client.send(request("GET", server.url()));
    // The server's count proves the reuse independently of what the client says about itself.
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_TRUE(second.timing.reusedConnection);
    // Phases that didn't take place are absent, not zero, so a reader can tell "skipped" from
    // "very fast".
    EXPECT_FALSE(second.timing.dns.has_value());
    EXPECT_FALSE(second.timing.connect.has_value());
    EXPECT_FALSE(second.timing.tls.has_value());
    EXPECT_TRUE(second.timing.wait.has_value());
}

TEST(HTTPClient, SendsBodiesAsGivenWithoutExpectOrAnInventedContentType)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        exchange.respond(201);
    });
    HTTPClient client;
    const std::string big(300'000, 'x');  // large enough that libcurl would ask for 100-continue
    EXPECT_EQ(client.send(request("PUT", server.url("/put"), {}, big)).status, 201);
    client.send(request("POST", server.url("/typed"), { { "Content-Type", "application/json" } }, "{}"));
    client.send(request("DELETE", server.url("/gone")));
    // For a POST libcurl adds a form Content-Type of its own unless told otherwise; the check on
    // requests[3] makes sure that it doesn't get through.
    client.send(request("POST", server.url("/empty")));

    const auto requests = seen.all();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, big);
    EXPECT_FALSE(requests[0].has("Expect"));
    EXPECT_FALSE(requests[0].has("Content-Type"));
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_TRUE(requests[2].body.empty());
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_FALSE(requests[3].has("Content-Type"));
}

// One client reuses its handles: each send goes out as asked, whatever the previous one was.
TEST(HTTPClient, NothingOfOneSendCarriesOverToTheNext)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        // The challenge goes only to requests without credentials, so the step that has them ends
        // in a 200.
        if (exchange.request.target == "/auth" && !exchange.request.has("Authorization")) {
            exchange.respond(401, { { "WWW-Authenticate", "Basic realm=\"test\"" } });
            return;
        }
        exchange.respond(200, {}, "answer");
    });
    auto withCredentials = request("GET", server.url("/auth"));
    withCredentials.digest = DigestCredentials { "user", "pass" };
    // One send and what both sides should see of it.
    struct Step {
        PreparedRequest request;
        const char* method;  // as the server saw it
        const char* body;  // as the server saw it
        bool authorized;
        const char* answer;  // the body the client returned
    };
    // Neighbouring steps differ on purpose. A GET after the POST would show a left-over body, a
    // GET after the HEAD a client that still skips the answer's body, and a GET after the login a
    // left-over Authorization. The last step asks for /auth without credentials and must get the
    // bare 401 with its empty body.
    const std::vector<Step> steps {
        { request("POST", server.url("/a"), {}, "one"), "POST", "one", false, "answer" },
        { request("GET", server.url("/a")), "GET", "", false, "answer" },
        { request("HEAD", server.url("/a")), "HEAD", "", false, "" },
        { request("GET", server.url("/a")), "GET", "", false, "answer" },
        { request("PATCH", server.url("/a"), {}, "two"), "PATCH", "two", false, "answer" },
        { withCredentials, "GET", "", true, "answer" },
        { request("GET", server.url("/a")), "GET", "", false, "answer" },
        { request("GET", server.url("/auth")), "GET", "", false, "" },
    };
    HTTPClient client;
    for (const auto& step : steps) {
        // The step with credentials makes two requests, the bare one and the answer to the
        // challenge, so the test looks at the last request instead of counting one per step.
        const auto before = seen.all().size();
        const auto response = client.send(step.request);
        const auto requests = seen.all();
        ASSERT_GT(requests.size(), before);
        const auto& last = requests.back();
        SCOPED_TRACE(step.request.method + " " + last.target);
        EXPECT_EQ(last.method, step.method);
        EXPECT_EQ(last.body, step.body);
        // True just where the step expects a non-empty body, so a request without one must not
        // announce a length, not even zero.
        EXPECT_EQ(last.has("Content-Length"), *step.body != '\0');
        EXPECT_EQ(last.has("Authorization"), step.authorized);
        EXPECT_EQ(response.body, step.answer);
    }
    // All steps, the 401s included, ran over one connection, so nothing was hidden by starting
    // afresh.
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

struct RedirectCase {
    const char* name;
    bool follow;
    int maxRedirects;
    int chainLength;  // redirects the server answers before a 200
    int status;  // the status of the returned response
    int redirects;
};

class HTTPClientRedirectLimits : public ::testing::TestWithParam<RedirectCase> { };

TEST_P(HTTPClientRedirectLimits, FollowUpToTheLimitAndReturnTheRest)
{
    const auto& c = GetParam();
    TestHTTPServer server([&](Exchange& exchange) {
        // The target is the step number: /0 points to /1 and so on until chainLength is reached.
        const int step = std::stoi(exchange.request.target.substr(1));
        if (step < c.chainLength)
            exchange.respond(302, { { "Location", "/" + std::to_string(step + 1) } });
        else
            exchange.respond(200, {}, "end");
    });
    HTTPClient client;
    auto prepared = request("GET", server.url("/0"));
    prepared.followRedirects = c.follow;
    prepared.maxRedirects = c.maxRedirects;
    const auto response = client.send(prepared);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.redirects, c.redirects);
    // Location is there exactly when the client handed a redirect back.
    EXPECT_EQ(response.value("Location").has_value(), c.status == 302);
}

// In the first row /0 to /4 are followed and the 302 of /5 is the sixth, so it is returned with a
// count of 5. With a chain of five, /5 is already the 200. A limit of zero acts like not following
// at all.
INSTANTIATE_TEST_SUITE_P(HTTPClient, HTTPClientRedirectLimits,
    ::testing::Values(RedirectCase { "SixthOfSixIsReturned", true, 5, 6, 302, 5 },
        RedirectCase { "FiveOfFiveAreFollowed", true, 5, 5, 200, 5 },
        RedirectCase { "NotFollowing", false, 5, 1, 302, 0 }, RedirectCase { "LimitZero", true, 0, 1, 302, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

struct RewriteCase {
    int status;
    const char* method;
    const char* expectedMethod;
    bool bodyKept;
};

class HTTPClientRedirectMethods : public ::testing::TestWithParam<RewriteCase> { };

TEST_P(HTTPClientRedirectMethods, RewriteOrKeepTheMethodAndBody)
{
    const auto& c = GetParam();
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        if (exchange.request.target == "/from")
            exchange.respond(c.status, { { "Location", "/to" } });
        else
            exchange.respond(200);
    });
    HTTPClient client;
    // Two headers describe the body and one doesn't, so the test can tell which of them leave with
    // the body.
    client.send(request(c.method, server.url("/from"),
        { { "Content-Type", "application/json" }, { "Content-Language", "en" }, { "X-Keep", "yes" } }, "{\"a\":1}"));
    const auto requests = seen.all();
    ASSERT_EQ(requests.size(), 2u);
    const auto& second = requests[1];
    EXPECT_EQ(second.method, c.expectedMethod);
    EXPECT_EQ(second.body.empty(), !c.bodyKept);
    EXPECT_EQ(second.has("Content-Type"), c.bodyKept);
    EXPECT_EQ(second.has("Content-Language"), c.bodyKept);
    EXPECT_EQ(second.header("X-Keep"), "yes");
}

// 301 and 302 rewrite just POST: a PUT keeps its method and body through a 302. 303 turns the PUT
// into a GET, and 307 and 308 change nothing.
INSTANTIATE_TEST_SUITE_P(HTTPClient, HTTPClientRedirectMethods,
    ::testing::Values(RewriteCase { 301, "POST", "GET", false }, RewriteCase { 302, "POST", "GET", false },
        RewriteCase { 303, "PUT", "GET", false }, RewriteCase { 302, "PUT", "PUT", true },
        RewriteCase { 307, "POST", "POST", true }, RewriteCase { 308, "PATCH", "PATCH", true }));

TEST(HTTPClient, RedirectToAnotherSchemeIsTheResponse)
{
    TestHTTPServer server([](Exchange& exchange) { exchange.respond(302, { { "Location", "file:///etc/passwd" } }); });
    HTTPClient client;
    const auto response = client.send(request("GET", server.url()));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.value("Location"), "file:///etc/passwd");
    // One request served: the client stopped at the redirect and returned it, without opening the
    // file or asking again.
    EXPECT_EQ(server.requestsServed(), 1);
}

TEST(HTTPClient, OnlyHTTPAndHTTPSAreSent)
{
    HTTPClient client;
    // libcurl can read file URLs by itself, so the client has to refuse the scheme.
    const auto error = thrownBy<URLError>([&] { client.send(request("GET", "file:///etc/hostname")); });
    EXPECT_EQ(error.code(), URLError::Code::unsupportedURL);
}

TEST(HTTPClient, CredentialsStayWithTheirOrigin)
{
    Recorder elsewhere;
    // This server challenges each request, so a client willing to log in here would give itself
    // away with a second request.
    TestHTTPServer other([&](Exchange& exchange) {
        elsewhere.add(exchange.request);
        exchange.respond(401, { { "WWW-Authenticate", "Basic realm=\"other\"" } });
    });
    Recorder home;
    TestHTTPServer origin([&](Exchange& exchange) {
        home.add(exchange.request);
        if (exchange.request.target == "/same")
            exchange.respond(307, { { "Location", "/landed" } });
        else if (exchange.request.target == "/away")
            exchange.respond(307, { { "Location", other.url("/landed") } });
        else
            exchange.respond(200);
    });
    // Two standard credential headers, two that are recognised by name, and X-Plain, which has to
    // travel everywhere.
    const std::vector<Header> credentials { { "Authorization", "Bearer abc" }, { "Cookie", "session=1" },
        { "X-API-Key", "k" }, { "X-Session-Token", "t" }, { "X-Plain", "p" } };
    HTTPClient client;

    client.send(request("GET", origin.url("/same"), credentials));
    // The last request the origin saw is the one after the redirect; within the origin nothing is
    // removed.
    const auto landed = home.all().back();
    EXPECT_EQ(landed.target, "/landed");
    for (const auto& header : credentials)
        EXPECT_EQ(landed.header(header.name), header.value) << header.name;

    auto away = request("GET", origin.url("/away"), credentials);
    away.digest = DigestCredentials { "user", "pass" };
    // A header the build marked (the auth's API key under its own name, say) stays too.
    away.headers.push_back({ "Ocp-Apim-Subscription-Key", "key" });
    // Written in lower case while the header is in mixed case, so the names must be compared
    // without regard to case.
    away.secretHeaderNames = { "ocp-apim-subscription-key" };
    const auto response = client.send(away);
    EXPECT_EQ(response.status, 401);  // no answer to the other origin's challenge
    const auto requests = elsewhere.all();
    ASSERT_EQ(requests.size(), 1u);
    for (const char* name : { "Authorization", "Cookie", "X-API-Key", "X-Session-Token", "Ocp-Apim-Subscription-Key" })
        EXPECT_FALSE(requests[0].has(name)) << name;
    // The marked header does go to the origin it was meant for; it is held back only at the
    // redirect.
    EXPECT_EQ(home.all().back().header("Ocp-Apim-Subscription-Key"), "key");
    EXPECT_EQ(requests[0].header("X-Plain"), "p");
}

TEST(HTTPClient, BasicCredentialsAnswerTheChallengeOnce)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        // Accepts just the header that belongs to the credentials in `right`; anything else, or
        // none, gets the challenge again.
        if (exchange.request.header("Authorization") == "Basic dXNlcjpwYXNz")
            exchange.respond(200, {}, "welcome");
        else
            exchange.respond(401, { { "WWW-Authenticate", "Basic realm=\"test\"" } }, "who?");
    });
    HTTPClient client;
    auto right = request("GET", server.url("/"));
    right.digest = DigestCredentials { "user", "pass" };
    EXPECT_EQ(client.send(right).body, "welcome");

    auto wrong = right;
    wrong.digest = DigestCredentials { "user", "nope" };
    const auto before = seen.all().size();
    const auto rejected = client.send(wrong);
    EXPECT_EQ(rejected.status, 401);
    // The body is that of the last 401, so the caller can read the server's own explanation.
    EXPECT_EQ(rejected.body, "who?");
    EXPECT_EQ(seen.all().size() - before, 2u);  // the bare request and one answer
}

TEST(HTTPClient, DigestCredentialsAreOfferedOnceThenThe401IsReturned)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        // The server challenges forever. A client that answered each new challenge would never
        // return, so exactly two requests are expected.
        exchange.respond(401, { { "WWW-Authenticate", "Digest realm=\"test\", qop=\"auth\", nonce=\"abc123\"" } });
    });
    HTTPClient client;
    auto prepared = request("GET", server.url("/secret"));
    prepared.digest = DigestCredentials { "user", "wrong" };
    EXPECT_EQ(client.send(prepared).status, 401);
    const auto requests = seen.all();
    ASSERT_EQ(requests.size(), 2u);
    // The first request goes out without credentials, since a digest answer needs the nonce from
    // the challenge.
    EXPECT_FALSE(requests[0].has("Authorization"));
    EXPECT_TRUE(requests[1].header("Authorization").value_or("").starts_with("Digest "));
}

TEST(HTTPClient, EventsReachTheCallerAsTheyArriveAndStayInTheResponse)
{
    std::mutex mutex;
    std::condition_variable changed;
    int delivered = 0;  // guarded by mutex
    // Lets the server's handler wait until the client has passed on `count` events. The 10-second
    // cap turns a client that holds events back into a failed test instead of a hang.
    const auto waitFor = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return delivered >= count; });
    };
    TestHTTPServer server([&](Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        exchange.write("data: one\n\n");
        // The next event goes only after the client has handed the first one on.
        if (!waitFor(1))
            return;
        // The last event lacks the blank line that would end it. It is therefore never delivered,
        // yet its bytes are still part of the body.
        exchange.write("event: update\nid: 2\ndata: two\n\ndata: never finished\n");
    });
    HTTPClient client;
    std::vector<std::string> seen;
    const auto response = client.send(request("GET", server.url("/events")), [&](const SSEEvent& event) {
        seen.push_back(event.data);
        // The server's thread reads the counter, so it changes under the lock. `seen` needs none:
        // the server doesn't touch it, and the test reads it after the send is over.
        const std::lock_guard lock(mutex);
        ++delivered;
        changed.notify_all();
    });
    EXPECT_EQ(seen, (std::vector<std::string> { "one", "two" }));
    ASSERT_EQ(response.events.size(), 2u);
    EXPECT_EQ(response.events[1].event, "update");
    EXPECT_EQ(response.events[1].lastEventID, "2");
    EXPECT_EQ(response.body, "data: one\n\nevent: update\nid: 2\ndata: two\n\ndata: never finished\n");
    EXPECT_TRUE(response.isEventStream());
}

TEST(HTTPClient, AStreamKeepsItsNewestEventsAndCountsTheOlderOnes)
{
    // 15000 events more than the client keeps, so exactly that many must be dropped from the
    // front.
    constexpr std::size_t sent = KeptEvents::limit + 15000;
    TestHTTPServer server([](Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        std::string events;
        for (std::size_t number = 0; number < sent; ++number)
            events += "data: " + std::to_string(number) + "\n\n";
        exchange.write(events);
    });
    HTTPClient client;
    std::size_t delivered = 0;
    const auto response = client.send(request("GET", server.url()), [&](const SSEEvent&) { ++delivered; });
    // The limit applies to what the response keeps; the caller's handler still gets every event.
    EXPECT_EQ(delivered, sent);
    ASSERT_EQ(response.events.size(), KeptEvents::limit);
    EXPECT_EQ(response.droppedEvents, 15000u);
    // Events are numbered from 0 and the first 15000 are gone, so the oldest one left is number
    // 15000.
    EXPECT_EQ(response.events.front().data, "15000");
    EXPECT_EQ(response.events.back().data, std::to_string(sent - 1));
}

TEST(HTTPClient, CancellingAStreamReturnsWhatArrived)
{
    TestHTTPServer server([](Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream; charset=utf-8" } });
        exchange.write("data: a\n\ndata: b\n\n");
        // Holds the stream open, so the send can end quickly only through the cancellation.
        exchange.waitForStop(30s);
    });
    HTTPClient client;
    CancelToken cancel;
    // Cancelled from inside its own event handler, the send returns normally with both events,
    // because for a stream what has arrived is a usable result. A plain request throws instead, as
    // the next test shows.
    const auto response = client.send(
        request("GET", server.url()),
        [&](const SSEEvent& event) {
            if (event.data == "b")
                cancel.cancel();
        },
        cancel);
    ASSERT_EQ(response.events.size(), 2u);
    EXPECT_EQ(response.body, "data: a\n\ndata: b\n\n");
}

TEST(HTTPClient, CancellingAPlainRequestThrowsCancellation)
{
    std::promise<void> arrived;
    TestHTTPServer server([&](Exchange& exchange) {
        // A promise can be set only once, so this handler serves a single request; the second send
        // below must not get this far.
        arrived.set_value();
        exchange.waitForStop(30s);
    });
    HTTPClient client;
    CancelToken cancel;
    std::thread canceller([&] {
        // Waits until the server has the request, so the cancellation hits a transfer that is
        // under way and not one that hasn't started.
        arrived.get_future().wait();
        cancel.cancel();
    });
    thrownBy<CancellationError>([&] { client.send(request("GET", server.url()), {}, cancel); });
    canceller.join();

    CancelToken already;
    // A token cancelled beforehand has to end the send as well, although no change of its state
    // ever follows.
    already.cancel();
    thrownBy<CancellationError>([&] { client.send(request("GET", server.url()), {}, already); });
}

TEST(HTTPClient, AnEventHandlerThatThrowsEndsTheSendWithItsError)
{
    TestHTTPServer server([](Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        exchange.write("data: boom\n\n");
        // The connection stays open, so it is the handler's exception that ends the send and not
        // the end of the answer.
        exchange.waitForStop(30s);
    });
    HTTPClient client;
    // The handler is called from within the transfer, and its exception must come out of send with
    // its message intact.
    const auto error = thrownBy<std::runtime_error>([&] {
        client.send(request("GET", server.url()), [](const SSEEvent&) { throw std::runtime_error("handler failed"); });
    });
    EXPECT_STREQ(error.what(), "handler failed");
}

TEST(HTTPClient, ABodyPastItsLimitEndsTheSendWithoutWaitingForTheRest)
{
    // Sized answers of exactly the limit and one byte more, then a stream that never ends: the
    // limit must end it as soon as it is passed, not when the server stops.
    TestHTTPServer server([](Exchange& exchange) {
        if (exchange.request.target == "/exact") {
            exchange.respond(200, {}, std::string(1000, 'a'));
            return;
        }
        if (exchange.request.target == "/over") {
            exchange.respond(200, {}, std::string(1001, 'a'));
            return;
        }
        exchange.startStream(200, { { "Content-Type", "application/json" } });
        // Writes until the client hangs up, which makes write fail, or until the server is
        // stopped.
        while (exchange.write(std::string(4096, ' ')) && !exchange.waitForStop(1ms)) { }
    });
    HTTPClient client;
    auto limited = [&](std::string_view path) {
        auto prepared = request("GET", server.url(path));
        // The request's own cap in bytes: 1000 still passes and 1001 doesn't.
        prepared.maxBodySize = 1000;
        return prepared;
    };

    EXPECT_EQ(client.send(limited("/exact")).body.size(), 1000u);
    // One answer states its size and the other never does, so the cap can't rest on Content-Length
    // alone.
    for (const auto* path : { "/over", "/endless" }) {
        const auto error = thrownBy<URLError>([&] { client.send(limited(path)); });
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum) << path;
    }
}

TEST(HTTPClient, IdleTimeOutEndsASilentServerButNotABusyStream)
{
    TestHTTPServer server([](Exchange& exchange) {
        if (exchange.request.target == "/silent") {
            exchange.waitForStop(30s);
            return;
        }
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        // Six events 200 ms apart take about 1.2 seconds, more than the one-second time-out set
        // below, while each gap stays far under it.
        for (int i = 0; i < 6; ++i) {
            exchange.write("data: tick\n\n");
            if (exchange.waitForStop(200ms))
                return;
        }
    });
    HTTPClient client;
    auto silent = request("GET", server.url("/silent"));
    // Seconds, as a fraction. The server never even sends a status line, so the time runs before
    // the first byte too.
    silent.timeout = 0.3;
    const auto error = thrownBy<URLError>([&] { client.send(silent); });
    EXPECT_EQ(error.code(), URLError::Code::timedOut);
    EXPECT_EQ(error.failingURL(), server.url("/silent"));

    // Longer in all than its time-out, but never quiet that long.
    auto busy = request("GET", server.url("/busy"));
    busy.timeout = 1;
    EXPECT_EQ(client.send(busy).events.size(), 6u);
}

TEST(HTTPClient, RefusedConnectionsAndNonHTTPAnswersAreErrors)
{
    int closedPort = 0;
    {
        // The server lives just long enough to be given a port; once it is gone, nothing listens
        // there and a connection is refused.
        TestHTTPServer gone([](Exchange&) { });
        closedPort = gone.port();
    }
    HTTPClient client;
    const auto url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    const auto refused = thrownBy<URLError>([&] { client.send(request("GET", url)); });
    EXPECT_EQ(refused.code(), URLError::Code::cannotConnectToHost);
    EXPECT_EQ(refused.failingURL(), url);

    // Writes bytes that don't begin like an HTTP answer. The test asks for a SendError and leaves
    // the exact code open.
    TestHTTPServer garbage([](Exchange& exchange) { exchange.write("SSH-2.0-OpenSSH\r\n"); });
    thrownBy<SendError>([&] { client.send(request("GET", garbage.url())); });
}

// The bytes gzip makes of `size` zero bytes: a few kilobytes that inflate to any size.
std::string gzippedZeros(std::size_t size)
{
    z_stream stream {};
    // In zlib, adding 16 to the window bits of 15 selects the gzip wrapper instead of zlib's own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // One block serves as input again and again, so the uncompressed data never has to be in
    // memory as a whole.
    const std::string zeros(1024 * 1024, '\0');
    std::string out;
    char buffer[65536];
    for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
        const std::size_t piece = std::min(left, zeros.size());
        // next_in isn't const in zlib's interface by default, but deflate only reads from it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        left -= piece;
        // The flush mode turns to Z_FINISH with the last piece, which makes deflate write out the
        // rest and the trailer.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        // A completely filled buffer means there may be more output, so deflate is called again
        // until it leaves room. After that the piece has been used up and next_in can be set anew.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (result == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return out;
}

TEST(HTTPClient, ABodyPastTheLimitStopsTheTransferAndKeepsWhatArrived)
{
    constexpr std::size_t limit = 1024 * 1024;
    const std::string bomb = gzippedZeros(64 * limit);
    // 64 MiB shrink to less than a quarter of the limit, so the /gzip case can trip it only if the
    // limit counts bytes after decompression.
    ASSERT_LT(bomb.size(), 256u * 1024);
    TestHTTPServer server([&](Exchange& exchange) {
        const auto& target = exchange.request.target;
        if (target == "/sized")
            exchange.respond(200, { { "Content-Type", "text/plain" } }, std::string(3 * limit, 'a'));
        else if (target == "/exact")
            exchange.respond(200, {}, std::string(limit, 'b'));
        else if (target == "/gzip")
            exchange.respond(200, { { "Content-Encoding", "gzip" } }, bomb);
        else if (target == "/endless") {
            exchange.startStream(200, {});
            const std::string piece(64 * 1024, 'c');
            // Until the client hangs up; far more than the limit at most.
            for (int written = 0; written < 1024 && exchange.write(piece); ++written) { }
        } else {
            exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
            exchange.write("data: kept\n\n");
            // A line that starts with a colon is a comment in an event stream: it adds to the body
            // but makes no event. The limit is thus passed by bytes alone, with one event
            // delivered before.
            const std::string comment = ": " + std::string(64 * 1024, 'x') + "\n";
            for (int written = 0; written < 1024 && exchange.write(comment); ++written) { }
        }
    });
    // The third argument is a function that gives the limit in bytes. The first two, for
    // self-signed servers and client certificates, are left empty.
    HTTPClient client({}, nullptr, [] { return limit; });

    for (const std::string path : { "/sized", "/gzip", "/endless", "/events" }) {
        SCOPED_TRACE(path);
        std::vector<std::string> delivered;
        const auto error = thrownBy<ResponseTooLargeError>([&] {
            client.send(
                request("GET", server.url(path)), [&](const SSEEvent& event) { delivered.push_back(event.data); });
        });
        EXPECT_STREQ(error.what(), "The response is larger than 1 MiB, so Vellumbry stopped reading it there.");
        EXPECT_EQ(error.limit(), limit);
        EXPECT_EQ(error.response().status, 200);
        // The error carries the response cut at exactly the limit, so the caller can still show
        // its start.
        EXPECT_EQ(error.response().body.size(), limit);
        if (path == "/events") {
            // The event that came before the cut was both handed to the caller and kept in the
            // error's response.
            EXPECT_EQ(delivered, std::vector<std::string> { "kept" });
            ASSERT_EQ(error.response().events.size(), 1u);
        }
    }
    // Exactly the limit is still allowed, and the client goes on working after four sends that
    // were cut off.
    EXPECT_EQ(client.send(request("GET", server.url("/exact"))).body.size(), limit);

    // The limit is asked anew for every send.
    std::atomic<std::size_t> changing { 4 * limit };
    HTTPClient raised({}, nullptr, [&] { return changing.load(); });
    // 3 MiB fit under 4 MiB. The same answer is cut at half a MiB after the change, with no new
    // client.
    EXPECT_EQ(raised.send(request("GET", server.url("/sized"))).body.size(), 3 * limit);
    changing = limit / 2;
    EXPECT_EQ(thrownBy<ResponseTooLargeError>([&] { raised.send(request("GET", server.url("/sized"))); })
                  .response()
                  .body.size(),
        limit / 2);
}

TEST(HTTPClient, TheRequestsOwnCapAndTheClientsLimitEachEndTheSendWithTheirOwnError)
{
    constexpr std::size_t limit = 1024 * 1024;
    // 8 MiB once inflated, so it passes the client's limit of 1 MiB and each cap but the largest.
    const std::string bomb = gzippedZeros(8 * limit);
    TestHTTPServer server([&](Exchange& exchange) {
        if (exchange.request.target == "/gzip")
            exchange.respond(200, { { "Content-Encoding", "gzip" } }, bomb);
        else
            exchange.respond(200, {}, std::string(3 * limit, 'a'));
    });
    HTTPClient client({}, nullptr, [] { return limit; });
    // Whichever of the two is smaller ends the send; at the same size the request's own cap
    // speaks, since its reader asked for exactly that.
    const struct {
        std::size_t cap;
        bool capEnds;
    } cases[] = { { limit / 2, true }, { limit, true }, { 2 * limit, false }, { 16 * limit, false } };
    for (const std::string path : { "/sized", "/gzip" }) {
        for (const auto& row : cases) {
            SCOPED_TRACE(path + " with a cap of " + std::to_string(row.cap));
            auto capped = request("GET", server.url(path));
            capped.maxBodySize = row.cap;
            if (row.capEnds) {
                // The two errors differ in what they carry: a ResponseTooLargeError has the
                // partial response, here exactly as long as the client's limit.
                EXPECT_EQ(thrownBy<URLError>([&] { client.send(capped); }).code(),
                    URLError::Code::dataLengthExceedsMaximum);
            } else {
                EXPECT_EQ(thrownBy<ResponseTooLargeError>([&] { client.send(capped); }).response().body.size(), limit);
            }
        }
    }
}

TEST(HTTPClient, MalformedOrOversizedAnswersSaySo)
{
    // 40,000 lines of 20 bytes come to 800,000 bytes. Each line is short, so it is the sum of the
    // headers that is too large here.
    std::string manyLines = "HTTP/1.1 200 OK\r\n";
    for (int line = 0; line < 40000; ++line)
        manyLines += "X-Line: 0123456789\r\n";
    // Answers are written byte for byte. Size is tried both in a single header line and in many,
    // and chunk sizes both as text that isn't a number and as 20 hex digits, which is 80 bits and
    // more than a 64-bit number holds.
    const struct {
        const char* name;
        std::string answer;
        URLError::Code code;
    } cases[] = {
        { "a header line of 1 MiB",
            "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1024 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n",
            URLError::Code::headersTooLarge },
        { "a header line of 200 KiB",
            "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n",
            URLError::Code::headersTooLarge },
        { "many header lines", manyLines + "Content-Length: 0\r\n\r\n", URLError::Code::headersTooLarge },
        { "a chunk size that is not hexadecimal",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
            URLError::Code::badServerResponse },
        { "a chunk size too long to hold",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n",
            URLError::Code::badServerResponse },
        // A body cut short is the connection's fault, not the answer's.
        { "a body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
            URLError::Code::networkConnectionLost },
    };
    HTTPClient client;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new server for each row, so a broken connection from one row can't affect the next.
        TestHTTPServer server([&](Exchange& exchange) { exchange.write(row.answer); });
        const auto error = thrownBy<URLError>([&] { client.send(request("GET", server.url())); });
        EXPECT_EQ(error.code(), row.code);
    }
    // The wording is shown to the user, so it is fixed here along with the codes.
    EXPECT_STREQ(URLError(URLError::Code::headersTooLarge, "").what(),
        "The server’s answer was too large: its headers are longer than Vellumbry reads.");
    EXPECT_STREQ(URLError(URLError::Code::badServerResponse, "").what(),
        "The server’s answer was malformed, so it couldn’t be read.");
}

TEST(HTTPClient, AHeaderWithALineBreakIsNeverSent)
{
    TestHTTPServer server([](Exchange& exchange) { exchange.respond(200); });
    HTTPClient client;
    // Sent as it is, the value would put a second header on the wire. The request must be refused
    // before anything goes out, which the server's count of zero confirms.
    const auto error = thrownBy<URLError>(
        [&] { client.send(request("GET", server.url(), { { "X-Name", "value\r\nX-Injected: 1" } })); });
    EXPECT_EQ(error.code(), URLError::Code::invalidHeader);
    EXPECT_EQ(server.requestsServed(), 0);
}

TEST(HTTPClient, CookiesAreKeptUntilCleared)
{
    Recorder seen;
    TestHTTPServer server([&](Exchange& exchange) {
        seen.add(exchange.request);
        // The cookie has no expiry, so it belongs to the session and lives in the client's memory.
        if (exchange.request.target == "/set")
            exchange.respond(200, { { "Set-Cookie", "flavour=oat; Path=/" } });
        else
            exchange.respond(200);
    });
    HTTPClient client;
    client.send(request("GET", server.url("/set")));
    client.send(request("GET", server.url("/with")));
    client.clearCookies();
    client.send(request("GET", server.url("/without")));
    const auto requests = seen.all();
    // Counting first keeps the indexes below valid: /set, /with and /without, in this order.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Cookie"), "flavour=oat");
    EXPECT_FALSE(requests[2].has("Cookie"));
}

// The cookie file is written by a thread of its own: a disk that holds its write up (here the
// failure report of a file that can't be made, held until the test lets it go) holds up no
// transfer, and a send's result never waits for it.
TEST(HTTPClient, ACookieFileThatHoldsItsWriteUpHoldsUpNoTransfer)
{
    testing::TempDir folder;
    // A plain file stands where the cookie file's folder should be, so creating cookies.txt under
    // it has to fail and the failure gets reported.
    writeFileAtomically(folder / "not-a-folder", "");
    std::promise<void> release;
    // A shared future can be waited on repeatedly, and the failure may be reported more than once.
    const std::shared_future<void> released = release.get_future().share();
    std::promise<void> heldUp;
    std::atomic<bool> reported { false };
    HTTPClient::CookieKeeping keeping { folder / "not-a-folder" / "cookies.txt", [&](const std::string&) {
                                           // Setting a promise twice throws, so just the first
                                           // report sets it.
                                           if (!reported.exchange(true))
                                               heldUp.set_value();
                                           // Blocks whichever thread reports the failure. If a
                                           // transfer depended on that thread, the sends below
                                           // would never complete.
                                           released.wait();
                                       } };
    TestHTTPServer server([](Exchange& exchange) {
        // Max-Age makes the cookie outlast the session, which gives the client something to write
        // to its file.
        exchange.respond(200, { { "Set-Cookie", "kept=" + exchange.request.target.substr(1) + "; Max-Age=3600" } });
    });
    HTTPClient client({}, nullptr, {}, std::move(keeping));
    std::mutex mutex;
    std::condition_variable done;
    int completed = 0; // guarded by mutex
    bool allCompleted = true;
    // One send after the other, each with a cookie of its own value, so there is something new to
    // save each time. The loop stops at the first one that fails to finish.
    for (int i = 0; i < 3 && allCompleted; ++i) {
        client.start(
            request("GET", server.url("/" + std::to_string(i))), {}, CancelToken(), [&](HTTPClient::Result result) {
                EXPECT_TRUE(result.response);
                const std::lock_guard lock(mutex);
                ++completed;
                done.notify_all();
            });
        std::unique_lock lock(mutex);
        allCompleted = done.wait_for(lock, 30s, [&] { return completed == i + 1; });
    }
    EXPECT_TRUE(allCompleted) << "a send waited for the cookie file";
    // Proves that a write was really attempted and held up; without this the test could pass with
    // no cookie file in play.
    EXPECT_EQ(heldUp.get_future().wait_for(30s), std::future_status::ready);
    // A blocking send has no time limit of its own here, so it is tried only when the earlier
    // sends weren't stuck.
    if (allCompleted) {
        EXPECT_EQ(client.send(request("GET", server.url("/3"))).status, 200);
    }
    // Has to happen before the client is destroyed at the end of the test, since its writer may
    // still be waiting in the callback.
    release.set_value();
}

TEST(HTTPClient, RunsManySendsAtOnce)
{
    constexpr int sends = 24;
    std::latch allArrived(sends);
    TestHTTPServer server([&](Exchange& exchange) {
        allArrived.count_down();
        // Answers only once every send is on the wire, so sends that ran one by one would stall.
        const bool together = allArrived.try_wait() || [&] {
            for (int i = 0; i < 200 && !allArrived.try_wait(); ++i)
                std::this_thread::sleep_for(50ms);
            return allArrived.try_wait();
        }();
        // 503 marks a request that waited in vain for the others, and the body tells which one it
        // was.
        exchange.respond(together ? 200 : 503, {}, exchange.request.target);
    });
    HTTPClient client;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<HTTPResponse> responses;  // guarded by mutex
    // Each send gets a path of its own, and the client must hold 24 transfers open at the same
    // time for any of them to be answered with 200.
    for (int i = 0; i < sends; ++i) {
        client.start(request("GET", server.url("/" + std::to_string(i))), {}, CancelToken(),
            [&](HTTPClient::Result result) {
                const std::lock_guard lock(mutex);
                responses.push_back(*result.response);
                done.notify_all();
            });
    }
    // Taken after the last start; the callbacks need the same lock, and wait_for gives it up while
    // waiting.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 60s, [&] { return responses.size() == sends; }));
    for (const auto& response : responses)
        EXPECT_EQ(response.status, 200) << response.body;
}

// A blocking send drives the transfers itself while no other thread does; what arrives
// meanwhile runs with it, and what is still in flight when it returns goes on without it.
TEST(HTTPClient, SendsStartedDuringABlockingSendAllComplete)
{
    std::promise<void> firstArrived;
    std::promise<void> secondArrived;
    std::promise<void> releaseFirst;
    std::promise<void> releaseSecond;
    // The server holds /first and /second until these are set, so the test decides the order in
    // which the transfers end.
    auto firstGo = releaseFirst.get_future().share();
    auto secondGo = releaseSecond.get_future().share();
    TestHTTPServer server([&](Exchange& exchange) {
        const auto& target = exchange.request.target;
        if (target == "/first") {
            firstArrived.set_value();
            firstGo.wait();
        }
        if (target == "/second") {
            secondArrived.set_value();
            secondGo.wait();
        }
        exchange.respond(200, {}, target);
    });
    HTTPClient client;
    auto first = std::async(std::launch::async, [&] { return client.send(request("GET", server.url("/first"))).body; });
    // From here on the first send is under way and its thread drives the transfers.
    firstArrived.get_future().wait();

    std::promise<HTTPClient::Result> secondDone;
    client.start(request("GET", server.url("/second")), {}, CancelToken(),
        [&](HTTPClient::Result result) { secondDone.set_value(std::move(result)); });
    secondArrived.get_future().wait();
    // Another blocking send while the first one drives waits for it and is not held back.
    EXPECT_EQ(client.send(request("GET", server.url("/third"))).body, "/third");

    // Ends the driving send while /second is still open. No blocking send is left after that, so
    // the rest of /second has to be carried by something other than a waiting caller.
    releaseFirst.set_value();
    EXPECT_EQ(first.get(), "/first");
    releaseSecond.set_value();
    auto second = secondDone.get_future();
    ASSERT_EQ(second.wait_for(60s), std::future_status::ready);
    const auto result = second.get();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->body, "/second");
}

TEST(HTTPClient, GoingEndsEverySendStillRunning)
{
    std::promise<void> sentArrived;
    std::promise<void> startedArrived;
    TestHTTPServer server([&](Exchange& exchange) {
        (exchange.request.target == "/sent" ? sentArrived : startedArrived).set_value();
        exchange.waitForStop(30s);
    });
    // Held by pointer so that the test can destroy the client at a chosen moment.
    auto client = std::make_unique<HTTPClient>();
    // The other thread uses this copy, because client.reset() changes the unique_ptr itself.
    HTTPClient* const raw = client.get();
    // This send drives; the one started while it waits rides along.
    auto sent = std::async(std::launch::async, [raw, url = server.url("/sent")] {
        try {
            raw->send(request("GET", url));
        } catch (const CancellationError&) {
            return true;
        }
        return false;
    });
    // Both requests have to be at the server before the client goes; otherwise a send might not
    // have begun when it is destroyed.
    sentArrived.get_future().wait();
    std::promise<HTTPClient::Result> started;
    client->start(request("GET", server.url("/started")), {}, CancelToken(),
        [&](HTTPClient::Result result) { started.set_value(std::move(result)); });
    startedArrived.get_future().wait();

    // Destroying the client must wake the blocked send with a CancellationError and call the
    // callback of the started one, so that neither waits forever.
    client.reset();
    EXPECT_TRUE(sent.get());
    const auto result = started.get_future().get();
    // A started send has no caller to throw to, so its cancellation arrives as an exception
    // pointer in the result, with no response.
    EXPECT_FALSE(result.response);
    EXPECT_THROW(std::rethrow_exception(result.error), CancellationError);
}

class HTTPClientTLS : public ::testing::Test {
protected:
    // Has to stay above tls: members are initialised in the order they are declared, and tls is
    // built from this identity. The certificate names both hosts, so its being self-signed is what
    // the tests run into.
    TestIdentity serverIdentity { { .commonName = "localhost", .dnsNames = { "localhost" },
        .ipAddresses = { "127.0.0.1" } } };
    TestHTTPServer::TLS tls { serverIdentity.certificatePEM(), serverIdentity.keyPEM() };
};

TEST_F(HTTPClientTLS, SelfSignedIsTrustedOnlyOnLocalHostsWhileAllowed)
{
    TestHTTPServer server([](Exchange& exchange) { exchange.respond(200, {}, "secure"); }, tls);
    // The client may ask from another thread, hence the atomic.
    std::atomic<bool> allow = false;
    HTTPClient client([&] { return allow.load(); });

    for (const char* host : { "127.0.0.1", "localhost" }) {
        // The same client is refused first and accepted next, so permission is asked again for
        // each send and an earlier refusal isn't remembered.
        allow = false;
        const auto error = thrownBy<URLError>([&] { client.send(request("GET", server.url("/", host))); });
        EXPECT_TRUE(error.isCertificateFailure()) << host << ": " << error.what();
        allow = true;
        const auto response = client.send(request("GET", server.url("/", host)));
        EXPECT_EQ(response.body, "secure");
        EXPECT_TRUE(response.timing.tls.has_value());
    }
}

TEST_F(HTTPClientTLS, CredentialsNeverFollowADowngradeToHTTP)
{
    Recorder plain;
    TestHTTPServer insecure([&](Exchange& exchange) {
        plain.add(exchange.request);
        exchange.respond(200);
    });
    // The redirect keeps the host name and moves from HTTPS to HTTP, so a check that compared
    // hosts alone would let the header through in plain text.
    TestHTTPServer secure(
        [&](Exchange& exchange) { exchange.respond(302, { { "Location", insecure.url("/landed", "localhost") } }); },
        tls);
    HTTPClient client([] { return true; });
    client.send(request("GET", secure.url("/", "localhost"), { { "Authorization", "Bearer abc" } }));
    // The redirect is followed all the same; just the credential is left behind.
    ASSERT_EQ(plain.all().size(), 1u);
    EXPECT_FALSE(plain.all()[0].has("Authorization"));
}

// Counts reads, to tell whether a certificate was looked for at all.
class CountingVault final : public CertificateVault {
public:
    void store(std::string_view p12, std::string_view passphrase, const UUID& id) override
    {
        inner_.store(p12, passphrase, id);
    }
    std::optional<Item> read(const UUID& id) const override
    {
        ++reads;
        return inner_.read(id);
    }
    void remove(const UUID& id) override { inner_.remove(id); }
    // Mutable because read is const, and atomic because it may be called from another thread than
    // the test's.
    mutable std::atomic<int> reads = 0;

private:
    MemoryCertificateVault inner_;
};

TEST_F(HTTPClientTLS, ClientCertificateIsOfferedOnlyWhenAskedAndOnlyWhenItMatches)
{
    auto vault = std::make_shared<CountingVault>();
    const TestIdentity clientIdentity({ .commonName = "Vellumbry Client" });
    ClientCertificate certificate;
    certificate.hosts = { "127.0.0.1" };
    vault->store(clientIdentity.pkcs12("pw"), "pw", certificate.id);
    auto provider = std::make_shared<ClientCertificateProvider>(std::vector { certificate }, vault);
    HTTPClient client([] { return true; }, provider);

    const auto handler = [](Exchange& exchange) {
        // The answer's body is the name from the certificate the client presented, and it is empty
        // when there was none.
        exchange.respond(200, {}, exchange.request.clientCertificateName);
    };
    TestHTTPServer notAsking(handler, tls);
    EXPECT_EQ(client.send(request("GET", notAsking.url())).body, "");
    // The server didn't ask, so the vault must not have been touched, even though the host
    // matches.
    EXPECT_EQ(vault->reads, 0);

    auto askingTLS = tls;
    // Asking isn't requiring: a client without a certificate still gets its answer.
    askingTLS.requestClientCertificate = true;
    TestHTTPServer asking(handler, askingTLS);
    EXPECT_EQ(client.send(request("GET", asking.url())).body, "Vellumbry Client");
    // Another host name for the same server: no pattern matches, the handshake goes on without.
    EXPECT_EQ(client.send(request("GET", asking.url("/", "localhost"))).body, "");
}

// A server that requires a client certificate turns the handshake down, over TLS 1.3 after it
// seemed done: the failure says what the server wanted, and which certificate it refused.
TEST_F(HTTPClientTLS, AServerThatRequiresACertificateSaysWhatItTurnedDown)
{
    auto vault = std::make_shared<MemoryCertificateVault>();
    const TestIdentity clientIdentity({ .commonName = "Vellumbry Client" });
    ClientCertificate certificate;
    certificate.hosts = { "localhost" };
    certificate.name = "Vellumbry Client";
    vault->store(clientIdentity.pkcs12("pw"), "pw", certificate.id);
    const auto provider = std::make_shared<ClientCertificateProvider>(std::vector { certificate }, vault);
    // Two clients that both accept the self-signed server and differ just in having a certificate
    // to offer.
    HTTPClient withoutCertificates([] { return true; });
    HTTPClient withCertificate([] { return true; }, provider);
    const auto handler = [](Exchange& exchange) { exchange.respond(200, {}, "in"); };

    // The full text the user sees, written for localhost; rows with another host adapt it below.
    const std::string required = "The server asked for a client certificate, and none is chosen for \u201Clocalhost\u201D. "
                                 "Add one in Settings \u25B8 Client Certificates.";
    const std::string refused = "The server didn\u2019t accept the client certificate \u201CVellumbry Client\u201D chosen "
                                "for \u201Clocalhost\u201D. Check its hosts in Settings \u25B8 Client Certificates, or add "
                                "the one the server expects.";
    const struct {
        std::string label;
        // The highest TLS version the server allows; to OpenSSL, 0 means no upper bound.
        int version;
        bool rejects;
        // A reference, so each row uses one of the two clients above instead of a copy.
        HTTPClient& client;
        std::string host;
        URLError::Code code;
        std::string message;
    } cases[] = {
        { "no certificates at all", 0, false, withoutCertificates, "localhost", URLError::Code::clientCertificateRequired,
            required },
        { "none for this host", 0, false, withCertificate, "127.0.0.1", URLError::Code::clientCertificateRequired,
            required },
        { "over TLS 1.2", TLS1_2_VERSION, false, withoutCertificates, "localhost",
            URLError::Code::clientCertificateRequired, required },
        { "one the server refuses", 0, true, withCertificate, "localhost", URLError::Code::clientCertificateRejected,
            refused },
        { "refused over TLS 1.2", TLS1_2_VERSION, true, withCertificate, "localhost",
            URLError::Code::clientCertificateRejected, refused },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        // A fresh copy for each row, so the settings of one don't reach the next.
        auto requiring = tls;
        requiring.requireClientCertificate = true;
        requiring.rejectClientCertificates = entry.rejects;
        requiring.maxProtocolVersion = entry.version;
        TestHTTPServer server(handler, requiring);
        const auto error = thrownBy<URLError>([&] { entry.client.send(request("GET", server.url("/", entry.host))); });
        EXPECT_EQ(error.code(), entry.code) << error.what();
        std::string message = entry.message;
        // Swaps in the row's host together with its quotation marks, so nothing but the quoted
        // name in the sentence changes.
        if (entry.host != "localhost")
            message = text::replacingAll(message, "\u201Clocalhost\u201D", "\u201C" + entry.host + "\u201D");
        EXPECT_EQ(SendFailure::message(error), message);
    }
    // The same server, with the certificate it asks for.
    auto requiring = tls;
    requiring.requireClientCertificate = true;
    TestHTTPServer server(handler, requiring);
    // After a refusal the same client gets in at a server that accepts its certificate, so the
    // earlier rejection left nothing behind.
    EXPECT_EQ(withCertificate.send(request("GET", server.url("/", "localhost"))).body, "in");
}

}  // namespace
}  // namespace vellumbry
