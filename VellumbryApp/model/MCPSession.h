#pragma once

#include "Mailbox.h"
#include "Workers.h"

#include "base/Cancellation.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPConnection.h"
#include "mcp/MCPLogEntry.h"
#include "mcp/MCPLogMasking.h"
#include "mcp/MCPPrompt.h"
#include "mcp/MCPResource.h"
#include "mcp/MCPResult.h"
#include "mcp/MCPServerInfo.h"
#include "mcp/MCPTool.h"
#include "transport/HTTPClient.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// One MCP request's conversation with its server: the connected client, what the server
// offers, the last operation's result or error, and the exchange log. Lives on the main thread;
// every client call runs in a worker and posts its result back. `changed()` follows every
// change of a field.
class MCPSession : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, connecting, connected, closed };
    enum class Pane { tools, resources, prompts, result, exchange };
    static constexpr std::array allPanes { Pane::tools, Pane::resources, Pane::prompts, Pane::result, Pane::exchange };
    static std::string_view rawValue(Pane pane);
    static std::optional<Pane> pane(std::string_view raw);

    // One call over the connected client; runs on a worker thread, blocks until the answer and
    // gives up when the token fires.
    using Operation = std::function<MCPResult(MCPClient&, const CancelToken&)>;
    static Operation callToolOperation(std::string name, Tree arguments);
    static Operation readResourceOperation(std::string uri);
    static Operation getPromptOperation(std::string name, std::map<std::string, std::string> arguments);

    static constexpr std::size_t logLimit = 2000;
    // Seconds a connect may take to start; later requests use the client's own time-out.
    static constexpr double startTimeout = 5;

    // The session's client calls run in `workers` (which must outlive the session), or in a pool
    // of its own without one. The app passes its pool, so that dropping a session never waits
    // for a server to close.
    explicit MCPSession(Workers* workers = nullptr, QObject* parent = nullptr);
    // Cancels the work under way; a connected client is closed in a worker.
    ~MCPSession() override;

    Status status() const { return status_; }
    const std::optional<MCPServerInfo>& server() const { return server_; }
    const std::vector<MCPTool>& tools() const { return tools_; }
    const std::vector<MCPResource>& resources() const { return resources_; }
    const std::vector<MCPPrompt>& prompts() const { return prompts_; }
    const std::optional<MCPResult>& result() const { return result_; }
    // Counts the changes of `result`: a view compares it with the one it shows rather than the
    // result itself, which may hold megabytes.
    std::uint64_t resultNumber() const { return resultNumber_; }
    const std::string& resultTitle() const { return resultTitle_; }
    const std::optional<double>& resultSeconds() const { return resultSeconds_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::vector<MCPLogEntry>& log() const { return log_; }
    bool busy() const { return busy_; }
    Pane pane() const { return pane_; }
    bool hasClient() const { return live_ != nullptr; }

    void setError(std::optional<std::string> error);
    void setPane(Pane pane);
    // A connect that could not begin (its settings did not resolve): the message, and closed.
    void fail(std::string message);

    // Drops a present connection, clears what the server said, and connects in a worker; the
    // log hides the values of `masking`.
    void connect(MCPConnection connection, std::shared_ptr<HTTPClient> http, MCPLogMasking masking = {});
    // Lists tools, resources and prompts again; nothing unless connected and idle.
    void refresh();
    // Runs the operation and keeps its result, title and duration, or its error; nothing unless
    // connected and idle.
    void run(std::string title, Operation operation);
    // Stops the work under way; while connecting, disconnects as well.
    void cancel();
    // Stops the work under way and closes the client (in a worker: "Disconnected." follows).
    void disconnect();
    // Keeps the newest `logLimit` entries.
    void appendLog(MCPLogEntry entry);
    void clearLog();

signals:
    void changed();

private:
    // A connected client with the HTTP client its channel borrows (the client goes first).
    // Shared by the session and the calls under way; the last owner's release destroys it in a
    // worker, since closing a client may wait for its server.
    struct Live {
        std::shared_ptr<HTTPClient> http;
        std::unique_ptr<MCPClient> client;
    };

    template <class T> void assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }
    CancelToken newTask();
    void connected(std::shared_ptr<Live> live, const CancelToken& task);
    void connectFailed(const std::string& message);
    // In a worker: the lists the server's capabilities call for, each posted to the session as
    // it arrives. `session` is touched only by what the mailbox runs.
    static void loadLists(MCPSession* session, const Mailbox& mailbox, const Live& live, const CancelToken& task);
    void setResult(std::optional<MCPResult> result);
    void finished(std::optional<MCPResult> result, std::optional<std::string> error, bool exited,
        std::chrono::steady_clock::time_point started);
    MCPLog logFunction();

    const std::unique_ptr<Workers> ownWorkers_;  // first: its threads end after everything else
    Workers& workers_;
    const std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>(this);
    Status status_ = Status::idle;
    std::optional<MCPServerInfo> server_;
    std::vector<MCPTool> tools_;
    std::vector<MCPResource> resources_;
    std::vector<MCPPrompt> prompts_;
    std::optional<MCPResult> result_;
    std::uint64_t resultNumber_ = 0;
    std::string resultTitle_;
    std::optional<double> resultSeconds_;
    std::optional<std::string> error_;
    std::vector<MCPLogEntry> log_;
    bool busy_ = false;
    Pane pane_ = Pane::tools;
    std::shared_ptr<Live> live_;
    // The connect, refresh or operation started last; cancelling it stops its client call.
    std::optional<CancelToken> task_;
};

}  // namespace vellumbry::app
