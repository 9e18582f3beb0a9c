#pragma once

#include "building/PreparedRequest.h"
#include "mcp/MCPChannel.h"
#include "mcp/MCPRequestMatcher.h"
#include "transport/HTTPClient.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellumbry {

// The older HTTP+SSE transport (MCP 2024-11-05): a long-lived GET event stream whose first
// "endpoint" event names where messages are POSTed; every answer comes back on the stream.
// Made with std::make_shared, then started.
class MCPSSEChannel : public MCPChannel, public std::enable_shared_from_this<MCPSSEChannel> {
public:
    // `client` must outlive the channel.
    MCPSSEChannel(HTTPClient& client, PreparedRequest base, MCPLog log);
    ~MCPSSEChannel() override;

    // Opens the stream and blocks until the endpoint is known (returned), `timeout` seconds
    // pass or `cancel` fires. An endpoint on another origin than the server's is refused: the
    // request's headers and credentials would go there.
    std::string start(double timeout, const CancelToken& cancel = CancelToken());
    // POSTs one message to the endpoint; the answer comes on the stream. A server may hold the
    // POST as long as it likes: `cancel` ends it.
    HTTPResponse post(
        const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel = CancelToken());

    Tree send(const Tree& message, const std::string& id, const std::vector<Header>& headers, double timeout,
        const CancelToken& cancel) override;
    void notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel) override;
    // Stops the stream and waits (a few seconds at most) for it to end.
    void close() override;

private:
    PreparedRequest makePost(const Tree& message, const std::vector<Header>& headers);
    void handle(const SSEEvent& event);
    void streamEnded(const HTTPClient::Result& result);

    HTTPClient& client_;
    const PreparedRequest base_;
    const MCPLog log_;
    MCPPending pending_;
    const CancelToken stream_;  // stops the GET
    std::mutex lock_;  // guards started_, endpoint_, startFailure_ and ended_
    std::condition_variable changed_;  // endpoint_, startFailure_ or ended_ changed
    std::optional<std::string> endpoint_;
    std::exception_ptr startFailure_;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace vellumbry
