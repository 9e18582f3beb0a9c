#include "support/HostileWebSocketServer.h"

#include "base/Base64.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <strings.h>

namespace vellumbry::testing {

namespace {

// The Sec-WebSocket-Accept answer to a client's key (RFC 6455 section 4.2.2).
std::string acceptFor(const std::string& key)
{
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // The raw digest bytes are encoded, not their hex text.
    return base64Encode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Finds a header by name in any letter case and returns its value without leading spaces, or an
// empty string when it is missing. The search starts after the first line break, which skips the
// request line.
std::string headerValue(const std::string& request, std::string_view name)
{
    for (std::size_t start = request.find("\r\n"); start != std::string::npos;) {
        start += 2;
        const std::size_t end = request.find("\r\n", start);
        const std::string line = request.substr(start, end - start);
        const std::size_t colon = line.find(':');
        // Comparing the colon's position first rules out longer names that merely begin with this
        // one, and keeps strncasecmp() within the line.
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        start = end;
    }
    return {};
}

bool sendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // the client has closed into an error return, where SIGPIPE would end the test process.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The client's masked frames in the bytes, as far as they are complete.
std::vector<HostileWebSocketServer::Frame> clientFrames(std::string_view bytes)
{
    // Each frame is two bytes, an optional longer length, four mask bytes and the payload. The
    // mask bit isn't looked at, so the bytes must come from a client. For example 88 82, mask 01
    // 02 03 04, payload 02 EA gives opcode 8 and payload 03 E8, and the next frame starts 8 bytes
    // on.
    std::vector<HostileWebSocketServer::Frame> frames;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t at = 0;
    while (bytes.size() - at >= 2) {
        std::uint64_t length = byte(at + 1) & 0x7F;
        std::size_t header = 2;
        // Up to 125 the seven bits are the length itself; 126 and 127 say that it follows in two
        // or eight bytes, high byte first.
        const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (bytes.size() - at < header + extra + 4)
            break;
        if (extra > 0) {
            length = 0;
            for (std::size_t i = 0; i < extra; ++i)
                length = (length << 8) | byte(at + 2 + i);
        }
        header += extra;
        const std::size_t maskAt = at + header;
        header += 4;
        // The check above ensures that the header fits, so this subtraction can't wrap, while
        // adding an 8-byte length to at could.
        if (bytes.size() - at - header < length)
            break;
        HostileWebSocketServer::Frame frame;
        // The final-fragment bit is masked off, so the fragments of a message come out as separate
        // frames.
        frame.opcode = byte(at) & 0x0F;
        for (std::size_t i = 0; i < length; ++i)
            frame.payload.push_back(static_cast<char>(byte(at + header + i) ^ byte(maskAt + i % 4)));
        frames.push_back(std::move(frame));
        at += header + static_cast<std::size_t>(length);
    }
    return frames;
}

} // namespace

// The code is the first two payload bytes, high byte first: 03 E8 is 1000. Other frames, and a
// close frame without a code, give nothing.
std::optional<int> HostileWebSocketServer::Frame::closeCode() const
{
    if (opcode != 0x8 || payload.size() < 2)
        return std::nullopt;
    return (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
}

// Builds an unmasked final frame, as a server sends it. The longer form has a 16-bit length, so
// payloads must stay below 65536 bytes; 300 is written as 126, 01, 2C.
std::string HostileWebSocketServer::frame(int opcode, std::string_view payload)
{
    std::string bytes(1, static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        bytes.push_back(static_cast<char>(payload.size()));
    } else {
        bytes.push_back(126);
        bytes.push_back(static_cast<char>(payload.size() >> 8));
        bytes.push_back(static_cast<char>(payload.size() & 0xFF));
    }
    return bytes.append(payload);
}

HostileWebSocketServer::HostileWebSocketServer(std::string afterHandshake, std::optional<std::string> answer)
    : afterHandshake_(std::move(afterHandshake))
    , answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("The test server could not listen on 127.0.0.1.");
    port_ = ntohs(address.sin_port);
    // Started last, since serve() uses listener_ at once. The socket is already listening, so a
    // client can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

HostileWebSocketServer::~HostileWebSocketServer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined before the listener is closed, because serve() may still be polling it.
    thread_.join();
    ::close(listener_);
}

std::string HostileWebSocketServer::url() const
{
    return "ws://127.0.0.1:" + std::to_string(port_) + "/";
}

bool HostileWebSocketServer::handshakeRead(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting, so a handshake read before this call counts at once.
    // False means the time ran out.
    return changed_.wait_for(lock, limit, [this] { return handshakeRead_; });
}

std::optional<std::vector<HostileWebSocketServer::Frame>> HostileWebSocketServer::framesOnceClosed(
    std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return closedByClient_; }))
        return std::nullopt;
    // Nothing is appended after closedByClient_ is set, so this is all the client sent; a frame
    // cut off at the end is left out.
    return clientFrames(received_);
}

void HostileWebSocketServer::serve()
{
    const auto stopping = [this] {
        const std::lock_guard lock(mutex_);
        return stopping_;
    };
    // Every wait is a short poll, so the destructor is never kept waiting.
    const auto readable = [&](int socket) {
        while (!stopping()) {
            pollfd watched { socket, POLLIN, 0 };
            // Also positive for a hang-up or an error, which the recv() or accept4() that follows
            // then reports.
            if (::poll(&watched, 1, 50) > 0)
                return true;
        }
        return false;
    };
    if (!readable(listener_))
        return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    std::string request;
    char buffer[16384];
    // The request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers.
    while (request.find("\r\n\r\n") == std::string::npos && readable(connection)) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    if (request.find("\r\n\r\n") != std::string::npos) {
        {
            const std::lock_guard lock(mutex_);
            handshakeRead_ = true;
        }
        changed_.notify_all();
    }
    const std::string answer = answer_.value_or(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        + acceptFor(headerValue(request, "Sec-WebSocket-Key")) + "\r\n\r\n");
    // Sent as one run of bytes, so the client may find the first frames in the same read as the
    // handshake answer.
    if (request.find("\r\n\r\n") != std::string::npos && sendAll(connection, answer + afterHandshake_)) {
        while (readable(connection)) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            // Locked only after recv() has returned, so the waiting test isn't held up by the
            // network.
            const std::lock_guard lock(mutex_);
            // A receive error counts as the client's closing too. When the loop ends because of
            // stopping(), the flag stays false.
            if (count <= 0) {
                closedByClient_ = true;
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        changed_.notify_all();
    }
    ::close(connection);
}

} // namespace vellumbry::testing
