#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// A minimal HTTP/1.1 server on 127.0.0.1 for tests: every request goes to one handler, connections
// are kept alive, request bodies may be sized or chunked. It listens from construction until
// destruction, on a port the system chooses.
class LocalHTTPServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        Headers headers;
        std::string body;

        // The first header of this name, compared ignoring case; empty when there is none.
        std::string header(std::string_view name) const;
    };
    struct Response {
        int status = 200;
        Headers headers;
        std::string body;
    };
    // Called on the connection's own thread; it must be safe to call from several at once.
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHTTPServer(Handler handler);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/") const;

private:
    void acceptLoop();
    void serve(int connection);

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_ { false };
    std::thread acceptThread_;  // accepts connections until the destructor shuts the listener down
    std::mutex connectionsLock_;  // guards connections_ and connectionThreads_
    std::vector<int> connections_;  // open sockets, shut down by the destructor to end their threads
    std::vector<std::thread> connectionThreads_;  // one per accepted connection, joined by the destructor
};

}  // namespace vellumbry::testing
