/*
 * Runs the HTTP+SSE channel against a small local server. start opens a GET stream and waits for
 * its endpoint event; send then POSTs to that address, while the answer comes back on the stream
 * and not in the POST's response. The tests cover that path, a refused endpoint, a stream that
 * ends, cancellation in both waits and a server that opens no stream. Server handlers run beside
 * the test thread, so recorded requests and queued events share one mutex.
 */
#include "mcp/MCPSSEChannel.h"
#include "mcp/MCPTransportError.h"
#include "MCPTestLog.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;
using vellumbry::testing::TestHTTPServer;

namespace {

// The method and both headers differ from what the stream needs, so a test can see which of them
// the channel replaces and which it passes on.
PreparedRequest baseRequest(const std::string& url)
{
    PreparedRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Accept", "application/xml"}, {"Content-Type", "text/plain"}};
    request.timeout = 10;
    return request;
}

Tree request(int id)
{
    return Tree::parseJSON(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})");
}

// An HTTP+SSE server: the GET stream names `endpoint`, then carries what POSTs queue.
class SSEServer {
public:
    // What a POST gets: the answer on the stream, then 202; 202 alone; or nothing until the
    // server stops.
    enum class Posts { answered, unanswered, held };

    // Streams and POSTs are served at the same time: the GET handler stays in stream() while a
    // POST handler queues events for it.
    explicit SSEServer(std::string endpoint, Posts posts = Posts::answered)
        : endpoint_(std::move(endpoint))
        , server_([this, posts](TestHTTPServer::Exchange& exchange) {
            if (exchange.request.method == "GET")
                return stream(exchange);
            {
                const std::lock_guard lock(mutex_);
                post_ = exchange.request;
                posted_ = true;
            }
            changed_.notify_all();
            // A held POST gets no reply when waitForStop returns true; otherwise it falls through
            // to a late 202.
            if (posts == Posts::held && exchange.waitForStop(std::chrono::seconds(60)))
                return;
            // The answer goes on the stream before the POST's own 202.
            if (posts == Posts::answered)
                push("data: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n\n");
            // The queued answer leaves on another connection, so without this pause the 202 could
            // overtake it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            exchange.respond(202);
        })
    {
    }
    // Whether a POST came within the limit.
    bool waitForPost(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex_);
        // The predicate also covers a POST that came before this call, whose notification would
        // otherwise be missed.
        return changed_.wait_for(lock, limit, [this] { return posted_; });
    }
    // The empty event ends the loop in stream(), which waits on the queue alone and wouldn't
    // notice the server stopping.
    ~SSEServer() { push({}); }
    std::string url(std::string_view path) const { return server_.url(path); }
    void push(std::string event)
    {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(event));
        }
        changed_.notify_all();
    }
    // Returns a copy made under the lock, since handlers may still be writing.
    TestHTTPServer::Request get() const
    {
        const std::lock_guard lock(mutex_);
        return get_;
    }
    TestHTTPServer::Request post() const
    {
        const std::lock_guard lock(mutex_);
        return post_;
    }

private:
    void stream(TestHTTPServer::Exchange& exchange)
    {
        {
            const std::lock_guard lock(mutex_);
            // Recorded before the endpoint is sent, so get() is filled in by the time start
            // returns.
            get_ = exchange.request;
        }
        exchange.startStream(200, {{"Content-Type", "text/event-stream"}});
        // The extra spaces are deliberate: SSE drops only one space after the colon, so the
        // channel has to trim the rest before resolving the address.
        exchange.write("event: endpoint\ndata:  " + endpoint_ + " \n\n");
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            std::string event = std::move(queue_.front());
            queue_.pop_front();
            // Unlocked before writing, so a slow client can't block push or the POST handler.
            lock.unlock();
            if (event.empty() || !exchange.write(event))
                return;  // the stream ends
        }
    }

    std::string endpoint_;
    mutable std::mutex mutex_; // guards queue_, get_, post_ and posted_
    std::condition_variable changed_; // queue_ or posted_ changed
    std::deque<std::string> queue_;  // events to write; an empty one ends the stream
    TestHTTPServer::Request get_;
    TestHTTPServer::Request post_;
    bool posted_ = false;
    // Declared last so that it starts after the mutex, queue and flags its handler uses, and is
    // destroyed before them.
    TestHTTPServer server_;
};

}  // namespace

TEST(MCPSSEChannelTests, TheEndpointIsResolvedOnTheServerAndAnswersComeOnTheStream)
{
    SSEServer server("/messages?session=1");
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/sse")), log.sink());
    EXPECT_EQ(channel->start(5), server.url("/messages?session=1"));
    // The server's prepared answer always carries id 1, so the request has to use that id.
    const Tree answer = channel->send(request(1), "1", {}, 10, CancelToken());
    EXPECT_EQ(answer[std::string_view("result")]->jsonString(), "{}");

    EXPECT_EQ(server.get().header("Accept"), "text/event-stream");
    // The GET replaces Accept and leaves the caller's Content-Type; the POST does the reverse.
    EXPECT_EQ(server.get().header("Content-Type"), "text/plain");
    EXPECT_EQ(server.post().header("Accept"), "application/xml");
    EXPECT_EQ(server.post().header("Content-Type"), "application/json");
    EXPECT_EQ(log.summaries().front(), "endpoint");
    channel->close();
}

TEST(MCPSSEChannelTests, AnEndpointOnAnotherOriginIsRefused)
{
    // Differs from the test server in host and port. The refusal has to name the address and be
    // the last thing logged.
    SSEServer server("http://127.0.0.2:9/messages");
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/sse")), log.sink());
    try {
        channel->start(5);
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_NE(std::string(error.what()).find("another server (http://127.0.0.2:9/messages)"), std::string::npos);
    }
    EXPECT_EQ(log.summaries().back(), "endpoint refused");
    channel->close();
}

TEST(MCPSSEChannelTests, TheStreamsEndFailsWhatWaits)
{
    // With a bare 202 and nothing on the stream, send keeps waiting until the stream ends. Its own
    // limit is 30 seconds, so the close after 100 milliseconds comes first, and the exact text
    // tells it from a timeout.
    SSEServer server("/messages", SSEServer::Posts::unanswered);
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/sse")), log.sink());
    channel->start(5);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        channel->close();
    });
    try {
        channel->send(request(1), "1", {}, 30, CancelToken());
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(), "The server closed the event stream.");
    }
    closer.join();
}

// A server may hold a POST as long as it likes before its 202: Cancel (Ctrl+.) ends the call
// there, not when the server lets go or the request times out.
TEST(MCPSSEChannelTests, ACancelEndsASendWhosePostTheServerHolds)
{
    SSEServer server("/messages", SSEServer::Posts::held);
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/sse")), log.sink());
    channel->start(5);
    const CancelToken cancel;
    // The lambda borrows the channel and the token. The future is declared last, so it is
    // destroyed first, and its destructor waits for the call to finish.
    auto sent = std::async(std::launch::async, [&] { return channel->send(request(1), "1", {}, 60, cancel); });
    // Cancelling before the POST has arrived would test an earlier stage of send.
    ASSERT_TRUE(server.waitForPost(std::chrono::seconds(20)));
    cancel.cancel();
    // Twenty seconds is well below the 60 of both the send limit and the server's hold, so only
    // the cancel can end the call in time.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_THROW(sent.get(), CancellationError);
    channel->close();
}

// A cancelled connect does not wait out the fifteen seconds the endpoint event may take.
TEST(MCPSSEChannelTests, ACancelEndsTheWaitForTheEndpoint)
{
    std::atomic<bool> streaming = false;
    TestHTTPServer server([&](TestHTTPServer::Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        // A line starting with a colon is an SSE comment: the stream is open and has carried data,
        // but no event.
        exchange.write(": no endpoint yet\n\n");
        streaming = true;
        // Returning here would end the stream, and start would stop for that reason instead of the
        // cancel.
        exchange.waitForStop(std::chrono::seconds(60));
    });
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/sse")), log.sink());
    const CancelToken cancel;
    auto started = std::async(std::launch::async, [&] { return channel->start(60, cancel); });
    // Polls for up to 2000 times 10 milliseconds, about 20 seconds, so the cancel comes once the
    // stream is open.
    for (int tries = 0; !streaming && tries < 2000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(streaming);
    cancel.cancel();
    ASSERT_EQ(started.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_THROW(started.get(), CancellationError);
    channel->close();
}

TEST(MCPSSEChannelTests, AGetWithoutAnEventStreamFailsAtOnce)
{
    TestHTTPServer server([](TestHTTPServer::Exchange& exchange) {
        exchange.respond(405, {{"Content-Type", "application/json"}}, R"({"error":"method"})");
    });
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/mcp")), log.sink());
    try {
        // The status and content type already show that no endpoint event can follow, so start
        // reports the status and suggests the other transport instead of using up its 15 seconds.
        channel->start(15);
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(),
            "The server didn’t open an event stream (HTTP 405). Is this an HTTP+SSE endpoint? Try Streamable HTTP.");
    }
}
