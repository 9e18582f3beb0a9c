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

// A WebSocket server on 127.0.0.1 that breaks the rules: it answers one opening handshake,
// writes the given bytes (frames a sound server never sends), then keeps the connection open
// and silent, reading what the client sends, until the client closes its end or the server goes.
// It never closes first. Runs from construction until destruction, on a port the system chooses.
// Its answer to the handshake is a sound one unless the test gives another (a wrong header, say).
class HostileWebSocketServer {
public:
    // A frame the client sent after the handshake, unmasked.
    struct Frame {
        int opcode = 0;
        std::string payload;

        // The status code of a close frame, or none.
        std::optional<int> closeCode() const;
    };

    // `answer`: the whole answer to the handshake, up to and with its blank line.
    explicit HostileWebSocketServer(std::string afterHandshake, std::optional<std::string> answer = std::nullopt);
    ~HostileWebSocketServer();
    HostileWebSocketServer(const HostileWebSocketServer&) = delete;
    HostileWebSocketServer& operator=(const HostileWebSocketServer&) = delete;

    std::string url() const;
    // Whether the client's handshake has come, waiting for it up to `limit`.
    bool handshakeRead(std::chrono::milliseconds limit);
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
    const std::optional<std::string> answer_;

    std::mutex mutex_; // guards handshakeRead_, received_, closedByClient_ and stopping_
    std::condition_variable changed_; // signalled when handshakeRead_, closedByClient_ or stopping_ changes
    bool handshakeRead_ = false;
    std::string received_; // the client's bytes after the handshake
    bool closedByClient_ = false;
    bool stopping_ = false;
    std::thread thread_; // accepts and serves the one connection until the destructor
};

} // namespace vellumbry::testing
