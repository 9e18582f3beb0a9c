/*
 * Exercises the HTTP channel for MCP against a local server whose handler each test writes. The
 * channel posts JSON-RPC messages, remembers the session id, takes an answer from a plain body or
 * an event stream, and turns other responses into transport errors. One test inspects a built
 * request without any network. The last one runs a whole client connect on a second thread and
 * cancels it while the server holds a notification. Handlers run while the test thread waits, so
 * what they record is shared under a mutex.
 */
#include "MCPTestLog.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPHTTPChannel.h"
#include "mcp/MCPTransportError.h"
#include "support/TestHTTPServer.h"
#include "transport/URLError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;
using vellumbry::testing::TestHTTPServer;

namespace {

PreparedRequest baseRequest(const std::string& url, std::vector<Header> headers = {})
{
    PreparedRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.timeout = 10;
    return request;
}

// The members are written in the order jsonrpc, id, method, which a test below compares as exact
// text.
Tree request(int id, const std::string& method = "tools/list")
{
    return Tree::parseJSON(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"("})");
}

// What the server saw, for the checks after the exchange.
struct Seen {
    std::mutex mutex;  // guards requests
    std::vector<TestHTTPServer::Request> requests;
    void add(const TestHTTPServer::Request& request)
    {
        const std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    // Returns a copy, so that a test can go through it without the lock while further requests
    // arrive.
    std::vector<TestHTTPServer::Request> all()
    {
        const std::lock_guard lock(mutex);
        return requests;
    }
};

// Gives each header as one "name: value" text, so a single comparison covers names, values and
// order.
std::vector<std::string> headerNames(const PreparedRequest& request)
{
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.name + ": " + header.value);
    return names;
}

}  // namespace

TEST(MCPHTTPChannelTests, ThePostKeepsTheBaseHeadersButThoseItSetsItself)
{
    HTTPClient client;
    MCPTestLog log;
    // Nothing has to listen at this address, because the test builds requests and never sends
    // them.
    MCPHTTPChannel channel(client,
        baseRequest("http://127.0.0.1:1/mcp",
            {{"accept", "text/html"}, {"Content-Type", "text/plain"}, {"X-API-Key", "k"},
                {"MCP-Protocol-Version", "1999-01-01"}}),
        log.sink());
    // Header names are matched without regard to case: the base's accept and Content-Type give way
    // to the channel's own, and its revision gives way to the one passed here. X-API-Key is
    // untouched and stays in front.
    const PreparedRequest post = channel.makeRequest(request(1), {{"mcp-protocol-version", "2025-11-25"}});
    EXPECT_EQ(headerNames(post),
        (std::vector<std::string> {"X-API-Key: k", "Content-Type: application/json",
            "Accept: application/json, text/event-stream", "mcp-protocol-version: 2025-11-25"}));
    EXPECT_EQ(*post.body, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");

    // After negotiation every request carries the revision, also one the client adds nothing to.
    channel.setProtocolVersion("2025-06-18");
    // The negotiated revision must also displace the base request's 1999-01-01.
    EXPECT_EQ(channel.makeRequest(request(2), {}).header("MCP-Protocol-Version"), "2025-06-18");

    // A header value with a line break or another control character is never sent.
    for (const char* value : {"a\r\nX-Evil: 1", "a\x01", "a\x7f"})
        EXPECT_THROW(channel.makeRequest(request(3), {{"Mcp-Name", value}}), URLError) << value;
}

TEST(MCPHTTPChannelTests, TheSessionIdGoesBackOnEveryExchangeAndAFourOFourDropsIt)
{
    // Declared ahead of the server, whose handler refers to it, so that it is destroyed after the
    // server.
    Seen seen;
    TestHTTPServer server([&](TestHTTPServer::Exchange& exchange) {
        seen.add(exchange.request);
        const auto session = exchange.request.header("Mcp-Session-Id");
        if (exchange.request.method == "DELETE")
            return exchange.respond(200);
        if (exchange.request.body.find("initialize") != std::string::npos)
            return exchange.respond(200, {{"Content-Type", "application/json"}, {"Mcp-Session-Id", "s-1"}},
                R"({"jsonrpc":"2.0","id":1,"result":{}})");
        // Decided before the session check below, so this call gets its 404 whether or not it
        // carries a session id.
        if (exchange.request.body.find("expired") != std::string::npos)
            return exchange.respond(404, {}, "");
        // From here on a request without the id is refused, which would make the later calls fail
        // if the channel forgot it.
        if (!session)
            return exchange.respond(400, {}, "no session");
        if (exchange.request.body.find("notifications/") != std::string::npos)
            return exchange.respond(202);
        exchange.respond(500, {{"Content-Type", "application/json"}},
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"nope"}})");
    });
    HTTPClient client;
    MCPTestLog log;
    MCPHTTPChannel channel(client, baseRequest(server.url("/mcp")), log.sink());
    channel.send(request(1, "initialize"), "1", {}, 10, CancelToken());
    EXPECT_EQ(channel.sessionID(), "s-1");
    channel.notify(Tree::parseJSON(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), {}, CancelToken());
    // An error answer with a 500 is still the answer.
    const Tree answer = channel.send(request(2), "2", {}, 10, CancelToken());
    EXPECT_TRUE(answer[std::string_view("error")]);
    channel.close();
    const auto requests = seen.all();
    // The four are initialize, the notification, the tools/list request and the DELETE sent by
    // close. The assertion also protects the indexing below.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].method, "DELETE");
    // Starts at the second request, because the first went out before the server had assigned an
    // id.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].header("Mcp-Session-Id"), "s-1");

    // Ending the session with close is not an expiry; only the 404 that follows may raise this
    // flag.
    EXPECT_FALSE(channel.takeExpiredSession());
    try {
        channel.send(request(3, "expired"), "3", {}, 10, CancelToken());
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(), "The server answered HTTP 404 Not Found.");
    }
    EXPECT_TRUE(channel.takeExpiredSession());
    // The stale id is gone too, so that it is not sent again.
    EXPECT_EQ(channel.sessionID(), std::nullopt);
}

TEST(MCPHTTPChannelTests, AStreamedAnswerIsTakenAmongItsEventsAndServerRequestsAreAnswered)
{
    Seen seen;
    TestHTTPServer server([&](TestHTTPServer::Exchange& exchange) {
        seen.add(exchange.request);
        // Recognises the client's reply to the ping. It has to be handled first: opening a stream
        // for it would send another ping, whose reply would open the next stream, and so on.
        if (exchange.request.body.find(R"("result":{})") != std::string::npos)
            return exchange.respond(202);
        exchange.startStream(200, {{"Content-Type", "text/event-stream"}});
        exchange.write("data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n");
        // An event that is not JSON must be passed over without ending the exchange.
        exchange.write("data: not json\n\n");
        // This is a request from the server with an id of its own. The channel has to answer it in
        // a separate POST and must not take it for the awaited answer.
        exchange.write("data: {\"jsonrpc\":\"2.0\",\"id\":\"p\",\"method\":\"ping\"}\n\n");
        if (exchange.request.body.find("\"id\":5") != std::string::npos)
            return;  // the stream ends without the answer
        exchange.write("data: {\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{\"tools\":[]}}\n\n");
        // The client cuts the stream once it has the answer; this would otherwise hang.
        while (!exchange.waitForStop(std::chrono::milliseconds(20)))
            if (!exchange.write(": keep-alive\n\n"))
                return;
    });
    HTTPClient client;
    MCPTestLog log;
    MCPHTTPChannel channel(client, baseRequest(server.url("/mcp")), log.sink());
    const Tree answer = channel.send(request(4), "4", {}, 10, CancelToken());
    EXPECT_EQ(answer[std::string_view("result")]->jsonString(), R"({"tools":[]})");
    try {
        channel.send(request(5), "5", {}, 10, CancelToken());
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(), "The server’s event stream ended without an answer (HTTP 200).");
    }
    // Replies to the pings may arrive after send has returned, so the test polls for up to 100
    // times 10 ms, about a second. Four requests are expected: two calls and two replies.
    for (int i = 0; i < 100 && seen.all().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto requests = seen.all();
    // Each of the two streams sent one ping, so two identical replies are due, including one for
    // the stream that ended without an answer.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                  [](const auto& r) { return r.body == R"({"jsonrpc":"2.0","id":"p","result":{}})"; }),
        2);
    const auto summaries = log.summaries();
    // SSE gives an event without a name the type "message", which is what the log shows.
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "event: message"), summaries.end());
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "notifications/progress"), summaries.end());
}

// A 202 is right for a notification but not for a request that awaits an answer, so send reports
// the status as an error of kind http. The log must still record the response and note its missing
// body.
TEST(MCPHTTPChannelTests, ABodyThatIsNoAnswerIsAnHTTPError)
{
    TestHTTPServer server([&](TestHTTPServer::Exchange& exchange) { exchange.respond(202); });
    HTTPClient client;
    MCPTestLog log;
    MCPHTTPChannel channel(client, baseRequest(server.url("/mcp")), log.sink());
    try {
        channel.send(request(1), "1", {}, 10, CancelToken());
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_EQ(error.kind(), MCPTransportError::Kind::http);
        EXPECT_STREQ(error.what(), "The server answered HTTP 202 Accepted.");
    }
    EXPECT_EQ(log.summaries().back(), "HTTP 202");
    EXPECT_EQ(log.texts(MCPLogEntry::Direction::note).back(), "(no body)");
}

// The handshake's last step is a notification, and a server may hold its POST: a cancelled
// connect ends there, not when the server lets go or the request times out.
TEST(MCPHTTPChannelTests, ACancelledConnectEndsTheNotificationTheServerHolds)
{
    std::mutex mutex;
    std::condition_variable changed;
    // Tells the test thread that the notification has reached the server; the condition variable
    // wakes it.
    bool held = false; // guarded by mutex
    TestHTTPServer server([&](TestHTTPServer::Exchange& exchange) {
        const std::string& body = exchange.request.body;
        // The handshake's first step is answered normally, so the client moves on to the
        // notification this test is about.
        if (body.find("\"initialize\"") != std::string::npos)
            return exchange.respond(200, { { "Content-Type", "application/json" } },
                R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{},)"
                R"("serverInfo":{"name":"slow","version":"1"}}})");
        if (body.find("notifications/initialized") == std::string::npos)
            return exchange.respond(400);
        {
            // The inner block releases the lock before notifying, so the woken thread does not
            // have to wait for it.
            const std::lock_guard lock(mutex);
            held = true;
        }
        changed.notify_all();
        // Holds the response open until the server stops. The 202 would come after 60 seconds,
        // well beyond the 20 the test allows.
        if (!exchange.waitForStop(std::chrono::seconds(60)))
            exchange.respond(202);
    });
    HTTPClient client;
    MCPTestLog log;
    MCPConnection connection;
    connection.transport = MCPTransport::http;
    connection.http = baseRequest(server.url("/mcp"));
    connection.protocolVersion = "2025-06-18";
    const CancelToken cancel;
    // The lambda borrows the locals above. The future is declared after them, so on an early
    // return its destructor waits for the connect to finish before they are destroyed.
    auto connecting = std::async(
        std::launch::async, [&] { return MCPClient::connect(connection, client, log.sink(), 10, {}, cancel); });
    {
        std::unique_lock lock(mutex);
        // Cancelling must wait until the notification is held, or it could strike during
        // initialize instead. The predicate covers the case where the flag was set before the wait
        // began.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
    }
    cancel.cancel();
    ASSERT_EQ(connecting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // get rethrows what the connecting thread threw. The type matters, since a time-out would also
    // end the connect, but with a different error.
    EXPECT_THROW(connecting.get(), CancellationError);
}
