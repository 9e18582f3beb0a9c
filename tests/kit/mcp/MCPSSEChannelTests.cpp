#include "mcp/MCPSSEChannel.h"
#include "mcp/MCPTransportError.h"
#include "MCPTestLog.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;
using vellumbry::testing::TestHTTPServer;

namespace {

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
    explicit SSEServer(std::string endpoint, bool answer = true)
        : endpoint_(std::move(endpoint))
        , server_([this, answer](TestHTTPServer::Exchange& exchange) {
            if (exchange.request.method == "GET")
                return stream(exchange);
            post_ = exchange.request;
            // The answer goes on the stream before the POST's own 202.
            if (answer)
                push("data: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            exchange.respond(202);
        })
    {
    }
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
            get_ = exchange.request;
        }
        exchange.startStream(200, {{"Content-Type", "text/event-stream"}});
        exchange.write("event: endpoint\ndata:  " + endpoint_ + " \n\n");
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            std::string event = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            if (event.empty() || !exchange.write(event))
                return;  // the stream ends
        }
    }

    std::string endpoint_;
    mutable std::mutex mutex_;  // guards queue_, get_ and post_
    std::condition_variable changed_;
    std::deque<std::string> queue_;  // events to write; an empty one ends the stream
    TestHTTPServer::Request get_;
    TestHTTPServer::Request post_;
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
    const Tree answer = channel->send(request(1), "1", {}, 10, CancelToken());
    EXPECT_EQ(answer[std::string_view("result")]->jsonString(), "{}");

    EXPECT_EQ(server.get().header("Accept"), "text/event-stream");
    EXPECT_EQ(server.get().header("Content-Type"), "text/plain");
    EXPECT_EQ(server.post().header("Accept"), "application/xml");
    EXPECT_EQ(server.post().header("Content-Type"), "application/json");
    EXPECT_EQ(log.summaries().front(), "endpoint");
    channel->close();
}

TEST(MCPSSEChannelTests, AnEndpointOnAnotherOriginIsRefused)
{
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
    SSEServer server("/messages", false);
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

TEST(MCPSSEChannelTests, AGetWithoutAnEventStreamFailsAtOnce)
{
    TestHTTPServer server([](TestHTTPServer::Exchange& exchange) {
        exchange.respond(405, {{"Content-Type", "application/json"}}, R"({"error":"method"})");
    });
    HTTPClient client;
    MCPTestLog log;
    const auto channel = std::make_shared<MCPSSEChannel>(client, baseRequest(server.url("/mcp")), log.sink());
    try {
        channel->start(15);
        ADD_FAILURE();
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(),
            "The server didn’t open an event stream (HTTP 405). Is this an HTTP+SSE endpoint? Try Streamable HTTP.");
    }
}
