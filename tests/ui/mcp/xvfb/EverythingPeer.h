#pragma once

// The everything server of the MCP peers (tests/peers/mcp), for the window tests.

#include "app/MCPPeers.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vellumbry::app::testing {

inline std::filesystem::path everything()
{
    return mcpPeers() / "node_modules" / "@modelcontextprotocol" / "server-everything" / "dist" / "index.js";
}

// `node everything-local.mjs streamableHttp`: the everything server on 127.0.0.1, a port the
// system picks.
class EverythingHTTP {
public:
    explicit EverythingHTTP(const std::string& node)
    {
        ChildProcess::Launch launch;
        launch.executable = node;
        launch.arguments = { "everything-local.mjs", "streamableHttp" };
        launch.environment = { { "PATH", "/usr/local/bin:/usr/bin:/bin" } };
        launch.directory = mcpPeers().string();
        ChildProcess::Handlers handlers;
        handlers.output = [this](std::string_view bytes) {
            const std::lock_guard lock(mutex_);
            output_.append(bytes);
            const auto at = output_.find("LISTENING ");
            if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
                port_ = std::stoi(output_.substr(at + 10));
            changed_.notify_all();
        };
        process_ = std::make_unique<ChildProcess>(launch, std::move(handlers));
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return port_ != 0; });
    }
    std::string url() const
    {
        const std::lock_guard lock(mutex_);
        return port_ ? "http://127.0.0.1:" + std::to_string(port_) + "/mcp" : "";
    }

private:
    mutable std::mutex mutex_; // guards output_ and port_, written by the output handler's thread
    std::condition_variable changed_;
    std::string output_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_; // last: ends before the fields its handler uses
};

} // namespace vellumbry::app::testing
