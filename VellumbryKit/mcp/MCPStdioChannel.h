#pragma once

#include "base/ChildProcess.h"
#include "mcp/MCPChannel.h"
#include "mcp/MCPRequestMatcher.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace vellumbry {

// An MCP server that is a local program: JSON-RPC messages one per line over its standard
// input and output; its standard error goes to the exchange log line by line. Made with
// std::make_shared (the pipe handlers hold it weakly), then started.
class MCPStdioChannel : public MCPChannel, public std::enable_shared_from_this<MCPStdioChannel> {
public:
    // Bytes of standard error taken into the log; the rest is dropped.
    static constexpr std::size_t errorLimit = 999'999;

    MCPStdioChannel(ChildProcess::Launch program, MCPLog log);
    ~MCPStdioChannel() override;

    // Launches the program; throws MCPTransportError::launch when it cannot be started.
    void start();
    // Writes one message as a line; throws std::system_error when the pipe fails.
    void write(const Tree& message);

    Tree send(const Tree& message, const std::string& id, const std::vector<Header>& headers, double timeout,
        const CancelToken& cancel) override;
    void notify(const Tree& message, const std::vector<Header>& headers, const CancelToken& cancel) override;
    // Closes the program's input, then after about 2 s terminates it, after 2 s more kills it.
    void close() override;

    // Gaps between the shutdown steps; tests shorten them.
    std::chrono::milliseconds shutdownGrace {2000};
    // A standard-output line longer than this is dropped with a note rather than kept growing
    // without end; set before start.
    std::size_t lineLimit = 64 * 1024 * 1024;

    // What the pipe handlers hand over: bytes of standard output and standard error, cut
    // anywhere. Public so that a fuzz target can feed them without a program.
    void readOutput(std::string_view chunk);
    void readErrors(std::string_view chunk);

private:
    void ended(ChildProcess::Termination termination);
    void handleLine(const std::string& line);
    std::shared_ptr<ChildProcess> process() const;

    const ChildProcess::Launch program_;
    const MCPLog log_;
    MCPPending pending_;
    mutable std::mutex lock_;  // guards process_, buffer_, droppingLine_, errorBuffer_, errorBytes_ and ended_
    std::condition_variable endedChanged_;  // ended_ became true
    std::shared_ptr<ChildProcess> process_;
    std::string buffer_;  // standard output not yet ended by a line feed
    bool droppingLine_ = false;  // the rest of an over-long line is being skipped
    std::string errorBuffer_;  // standard error not yet ended by a line feed
    std::size_t errorBytes_ = 0;  // standard-error bytes received so far, kept or dropped
    bool ended_ = false;  // the end of the program has been logged and its requests failed
};

}  // namespace vellumbry
