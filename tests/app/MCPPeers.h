#pragma once

// The MCP server of tests/peers/mcp (TypeScript SDK on Node.js) for the app's session tests:
// over standard input and output as the app starts it, or over HTTP on 127.0.0.1.

#include "base/ChildProcess.h"
#include "support/ProgramPath.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace vellumbry::app::testing {

inline std::filesystem::path mcpPeers()
{
    return std::filesystem::path(VELLUMBRY_PEERS) / "mcp";
}

// The node program on this computer's PATH, when the peers are installed.
inline std::optional<std::string> mcpPeerNode()
{
    if (!std::filesystem::exists(mcpPeers() / "node_modules"))
        return std::nullopt;
    return vellumbry::testing::programOnPath("node");
}

// The process of this user that runs with `marker` among its arguments, unless it has ended
// (a zombie counts as ended).
inline std::optional<pid_t> processWith(const std::string& marker)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process can end while it is read: its files then fail to read, and it has ended.
        std::string arguments;
        std::string line;
        try {
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            arguments.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
            if (arguments.find(marker) == std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::getline(stat, line);
        } catch (const std::exception&) {
            continue;
        }
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z')
            return static_cast<pid_t>(std::stoi(name));
    }
    return std::nullopt;
}

inline bool processRuns(const std::string& marker)
{
    return processWith(marker).has_value();
}

// `node server.mjs http` (or another script of the peers that does the same): listens on
// 127.0.0.1 and prints "LISTENING <port>".
class MCPHTTPPeer {
public:
    explicit MCPHTTPPeer(const std::string& node, std::vector<std::string> arguments = { "server.mjs", "http" })
    {
        ChildProcess::Launch launch;
        launch.executable = node;
        launch.arguments = std::move(arguments);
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

    bool listening() const
    {
        const std::lock_guard lock(mutex_);
        return port_ != 0;
    }
    std::string url() const
    {
        const std::lock_guard lock(mutex_);
        return "http://127.0.0.1:" + std::to_string(port_) + "/mcp";
    }

private:
    mutable std::mutex mutex_;  // guards output_ and port_
    std::condition_variable changed_;
    std::string output_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;  // last: ends before the fields its handler uses
};

}  // namespace vellumbry::app::testing
