#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vellumbry::testing {

// A WebSocket server on 127.0.0.1 that breaks the rules: it completes one opening handshake,
// writes the given bytes (frames a sound server never sends), then keeps the connection open
// and silent, reading what the client sends, until the client closes its end or the server goes.
// It never closes first. Runs from construction until destruction, on a port the system chooses.
class HostileWebSocketServer {
public:
    // A frame the client sent after the handshake, unmasked.
    struct Frame {
        int opcode = 0;
        std::string payload;

        // The status code of a close frame, or none.
        std::optional<int> closeCode() const;
    };

    explicit HostileWebSocketServer(std::string afterHandshake);
    ~HostileWebSocketServer();
    HostileWebSocketServer(const HostileWebSocketServer&) = delete;
    HostileWebSocketServer& operator=(const HostileWebSocketServer&) = delete;

    std::string url() const;
    // The client's frames once it has closed its end of the connection; none when it has not
    // within `limit`.
    std::optional<std::vector<Frame>> framesOnceClosed(std::chrono::milliseconds limit);

    // A frame as a server sends it: final, unmasked, with the shortest length form.
    static std::string frame(int opcode, std::string_view payload);

private:
    void serve();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    const std::string afterHandshake_;

    std::mutex mutex_; // guards received_, closedByClient_ and stopping_
    std::condition_variable changed_; // signalled when closedByClient_ or stopping_ changes
    std::string received_; // the client's bytes after the handshake
    bool closedByClient_ = false;
    bool stopping_ = false;
    std::thread thread_; // accepts and serves the one connection until the destructor
};

} // namespace vellumbry::testing
