#pragma once

// A keep-alive HTTP/1.1 server on 127.0.0.1 for the benchmarks: it answers every request on a
// connection with the same fixed 200 response, until it is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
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
    enum class Threads {
        perConnection,  // many clients at once each get a thread of their own
        // One thread serves every connection: two clients measured side by side then wake the
        // same server thread, rather than two threads the scheduler may place far apart.
        one,
    };

    // `headers` are further header lines, each ending in CR LF.
    KeepAliveServer(std::string path, std::string contentType, std::string body,
        Threads threads = Threads::perConnection, const std::string& headers = {})
        : path_(std::move(path))
        , answer_("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n" + headers
              + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || stop_ < 0
            || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 256) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        if (threads == Threads::one)
            acceptThread_ = std::thread([this] { serveAll(); });
        else
            acceptThread_ = std::thread([this] { acceptLoop(); });
    }

    ~KeepAliveServer()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
        ::shutdown(listener_, SHUT_RDWR);
        acceptThread_.join();
        ::close(listener_);
        ::close(stop_);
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
    // Head and body leave in one write, but a delayed acknowledgement must never hold back the
    // next answer on a kept-alive connection.
    static void noDelay(int connection)
    {
        const int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    void acceptLoop()
    {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            noDelay(connection);
            const std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            threads_.emplace_back([this, connection] { serve(connection); });
        }
    }

    // Reads what arrived on the connection and answers every complete request in it; false once
    // the connection is over.
    bool answer(int connection, std::string& pending) const
    {
        char buffer[8192];
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
            pending.erase(0, end + 4);
            if (::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL)
                != static_cast<ssize_t>(answer_.size()))
                return false;
        }
        return true;
    }

    void serve(int connection) const
    {
        std::string pending;
        while (answer(connection, pending)) { }
        ::close(connection);
    }

    // The one-thread form: waits on the stop signal, the listener and every connection at once.
    void serveAll()
    {
        struct Connection {
            int socket;
            std::string pending;
        };
        std::vector<Connection> open;
        std::vector<pollfd> watched;
        for (;;) {
            watched.assign({ { stop_, POLLIN, 0 }, { listener_, POLLIN, 0 } });
            for (const auto& connection : open)
                watched.push_back({ connection.socket, POLLIN, 0 });
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents != 0)
                break;
            for (std::size_t i = open.size(); i-- > 0;) {
                if (watched[i + 2].revents == 0 || answer(open[i].socket, open[i].pending))
                    continue;
                ::close(open[i].socket);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (watched[1].revents != 0) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    noDelay(connection);
                    open.push_back({ connection, {} });
                }
            }
        }
        for (const auto& connection : open)
            ::close(connection.socket);
    }

    const std::string path_;
    const std::string answer_;
    int listener_ = -1;
    int stop_ = -1;  // an eventfd the destructor signals to end serveAll
    std::uint16_t port_ = 0;
    std::thread acceptThread_;  // accepts (and in the one-thread form serves) until the destructor
    std::mutex mutex_;  // guards connections_ and threads_
    std::vector<int> connections_;  // open sockets, shut down by the destructor
    std::vector<std::thread> threads_;  // one per connection, joined by the destructor
};

}  // namespace bench
