#pragma once

// A keep-alive HTTP/1.1 server on 127.0.0.1 for the benchmarks: it answers every request on a
// connection with the same fixed 200 response, until it is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class KeepAliveServer {
public:
    KeepAliveServer(std::string path, std::string contentType, std::string body)
        : path_(std::move(path))
        , answer_("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
              + std::to_string(body.size()) + "\r\n\r\n" + body)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 256) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }

    ~KeepAliveServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        acceptThread_.join();
        ::close(listener_);
        {
            const std::lock_guard lock(mutex_);
            for (const int connection : connections_)
                ::shutdown(connection, SHUT_RDWR);
        }
        for (auto& thread : threads_)
            thread.join();
    }

    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + path_; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // Head and body leave in one write, but a delayed acknowledgement must never hold
            // back the next answer on a kept-alive connection.
            const int on = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            threads_.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection) const
    {
        std::string pending;
        char buffer[8192];
        for (;;) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                pending.erase(0, end + 4);
                if (::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL)
                    != static_cast<ssize_t>(answer_.size()))
                    break;
            }
        }
        ::close(connection);
    }

    const std::string path_;
    const std::string answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;  // accepts until the destructor shuts the listener down
    std::mutex mutex_;  // guards connections_ and threads_
    std::vector<int> connections_;  // open sockets, shut down by the destructor
    std::vector<std::thread> threads_;  // one per connection, joined by the destructor
};

}  // namespace bench
