#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// A WebSocket echo server on 127.0.0.1, plain or over TLS, for tests. It echoes every frame
// with its type, except these texts:
//   "close:CODE:REASON"  closes from the server with that code and reason;
//   "binary:HEX"         answers with a binary frame of those bytes;
//   "whoami"             answers with the CN of the client's certificate ("" without one);
//   "each:A,B,C"         answers with one text frame for each of A, B and C, one right after the other.
// Runs from construction until destruction, on a port the system chooses.
class TestWebSocketServer {
public:
    struct Options {
        std::string certificatePEM;  // empty: plain ws
        std::string keyPEM;
        bool requestClientCertificate = false;
        // The handshake ends without a client certificate.
        bool requireClientCertificate = false;
        // Chosen when the client offers it in Sec-WebSocket-Protocol.
        std::optional<std::string> subprotocol;
        // The first this many handshakes are answered with a Sec-WebSocket-Accept that doesn't
        // match the client's key; those connections then stay open, silent, until the client goes.
        std::size_t wrongAccepts = 0;
    };
    using Headers = std::vector<std::pair<std::string, std::string>>;

    TestWebSocketServer();
    explicit TestWebSocketServer(Options options);
    ~TestWebSocketServer();
    TestWebSocketServer(const TestWebSocketServer&) = delete;
    TestWebSocketServer& operator=(const TestWebSocketServer&) = delete;

    std::uint16_t port() const;
    std::string url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
    // The handshake headers of every upgrade so far, in arrival order.
    std::vector<Headers> handshakes() const;

    class State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vellumbry::testing
