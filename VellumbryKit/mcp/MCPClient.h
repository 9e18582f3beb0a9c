#pragma once

#include "base/Cancellation.h"
#include "mcp/MCPChannel.h"
#include "mcp/MCPConnection.h"
#include "mcp/MCPLogMasking.h"
#include "mcp/MCPPrompt.h"
#include "mcp/MCPResource.h"
#include "mcp/MCPResult.h"
#include "mcp/MCPServerInfo.h"
#include "mcp/MCPTool.h"
#include "transport/HTTPClient.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// The protocol layer of one MCP connection over one channel: negotiates the revision (the
// handshake-free newest one first, `initialize` of the older ones as the fallback), then lists,
// calls, reads and gets. Any number of threads may call it at once; each request blocks its
// caller until the answer and leaves the others free, so requests overlap.
class MCPClient {
public:
    // Seconds every request but server/discover waits for its answer.
    static constexpr double requestTimeout = 60;
    // The "_meta" keys that the newest MCP revision reserves.
    static constexpr std::string_view protocolVersionKey = "io.modelcontextprotocol/protocolVersion";
    static constexpr std::string_view clientInfoKey = "io.modelcontextprotocol/clientInfo";
    static constexpr std::string_view clientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
    static constexpr std::string_view serverInfoKey = "io.modelcontextprotocol/serverInfo";

    // Makes the channel for the connection (a local program is started here), negotiates and
    // returns a client that is ready; on failure closes the channel and throws. `log` gets every
    // entry with the secrets of `masking` hidden. `timeout` (seconds) bounds the start; a local
    // program's server/discover waits at least `requestTimeout`, since how long the program
    // takes to start says nothing about its revision.
    static std::unique_ptr<MCPClient> connect(const MCPConnection& connection, HTTPClient& http, MCPLog log,
        double timeout, MCPLogMasking masking = {}, const CancelToken& cancel = CancelToken());

    MCPClient(std::shared_ptr<MCPChannel> channel, MCPTransport transport, MCPLog log);
    // Closes the channel when disconnect() has not: a dropped client leaves no program or
    // event stream behind.
    ~MCPClient();
    MCPClient(const MCPClient&) = delete;
    MCPClient& operator=(const MCPClient&) = delete;

    std::optional<MCPServerInfo> server() const;

    // The negotiation with the configured revision text (empty: automatic); `timeout` as for
    // connect().
    void start(const std::string& configured, double timeout, const CancelToken& cancel = CancelToken());
    // The handshake in one of the older revisions.
    void initialize(const std::string& revision, const CancelToken& cancel = CancelToken());
    std::vector<Header> protocolHeaders(const std::optional<std::string>& revision) const;
    // Sends one request and returns the "result" of its answer; an error answer is thrown as
    // MCPError.
    Tree request(const std::string& method, const std::optional<Tree>& params,
        const std::optional<std::string>& revision, const std::optional<std::string>& name,
        const std::vector<Header>& headers, double timeout, const CancelToken& cancel = CancelToken());
    // Whether a failed server/discover may fall back to `initialize`.
    static bool allowsFallback(const std::exception_ptr& error);

    // Every element of the pages of a list, at most 50 pages.
    std::vector<Tree> list(const std::string& method, const std::string& key, const CancelToken& cancel = CancelToken());
    std::vector<MCPTool> listTools(const CancelToken& cancel = CancelToken());
    MCPResult callTool(const std::string& name, const Tree& arguments, const CancelToken& cancel = CancelToken());
    std::vector<MCPResource> listResources(const CancelToken& cancel = CancelToken());
    MCPResult readResource(const std::string& uri, const CancelToken& cancel = CancelToken());
    std::vector<MCPPrompt> listPrompts(const CancelToken& cancel = CancelToken());
    MCPResult getPrompt(const std::string& name, const std::map<std::string, std::string>& arguments,
        const CancelToken& cancel = CancelToken());
    // Ends the channel's session; never throws.
    void disconnect();

private:
    void negotiate(const std::string& requested, double timeout, int depth, const CancelToken& cancel);
    std::string currentRevision() const;
    Tree clientIdentity() const;
    void note(std::string text, std::string summary) const;

    const std::shared_ptr<MCPChannel> channel_;
    const MCPTransport transport_;
    const MCPLog log_;
    mutable std::mutex lock_;  // guards nextID_, server_, schemas_ and disconnected_
    std::int64_t nextID_ = 1;
    std::optional<MCPServerInfo> server_;
    std::map<std::string, Tree> schemas_;
    bool disconnected_ = false;
};

}  // namespace vellumbry
