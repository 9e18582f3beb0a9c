#pragma once

#include "building/PreparedRequest.h"
#include "mcp/MCPChannel.h"
#include "transport/HTTPClient.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellumbry {

// The Streamable HTTP transport: every message is one POST to the server's URL, answered with
// a JSON body or an event stream that carries the answer. Keeps the server's session id and
// sends it back; closing deletes the session. All HTTP goes through the shared client, so
// certificates, trust, redirects and cookies apply as for any request.
class MCPHTTPChannel : public MCPChannel, public std::enable_shared_from_this<MCPHTTPChannel> {
public:
    // `client` must outlive the channel; `base` is the connection's request (URL, headers, auth).
    MCPHTTPChannel(HTTPClient& client, PreparedRequest base, MCPLog log);

    // The POST of one message. Throws URLError (invalidHeader) when an extra header or the
    // session id holds a control character.
    PreparedRequest makeRequest(const Tree& message, const std::vector<Header>& headers) const;

    Tree send(const Tree& message, const std::string& id, const std::vector<Header>& headers, double timeout,
        const CancelToken& cancel) override;
    void notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel) override;
    void close() override;

    // The revision agreed with the server: from now on every request carries it in
    // MCP-Protocol-Version, also the answers to server requests and the session's DELETE.
    void setProtocolVersion(std::string revision);
    std::optional<std::string> sessionID() const;
    // True once after a 404 told that the session the request carried is gone; the caller
    // then starts a new session (MCP: session management).
    bool takeExpiredSession();

private:
    void answerServerRequest(const Tree& request);
    // Tells the server that the request was cancelled (MCP cancellation), so that it stops the
    // work; sent on its own, nobody waits for it.
    void sendCancelled(const Tree& request);

    HTTPClient& client_;
    const PreparedRequest base_;
    const MCPLog log_;
    mutable std::mutex lock_;  // guards sessionID_, protocolVersion_ and sessionExpired_
    std::optional<std::string> sessionID_;
    std::optional<std::string> protocolVersion_;
    bool sessionExpired_ = false;
};

// True when the text may stand as a header value: no control character but the tab.
bool isPlainHeaderValue(std::string_view value);

}  // namespace vellumbry
