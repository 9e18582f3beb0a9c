#pragma once

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// An HTTP/1.1 server on 127.0.0.1 for transport tests, plain or over TLS, whose handlers may
// answer at once, stream a body piece by piece, stall, or answer with bytes that are not HTTP.
// Connections are kept alive between plain answers. It listens from construction until
// destruction, on a port the system chooses.
class TestHTTPServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Request {
        std::string method;
        std::string target;
        Headers headers;
        std::string body;
        std::string clientCertificateName;  // the CN the client presented; empty when none
        int connection = 0;  // the server's number for the connection that carried it

        std::optional<std::string> header(std::string_view name) const;
        bool has(std::string_view name) const { return header(name).has_value(); }
    };

    // What a handler does with one request; called on the connection's own thread.
    class Exchange {
    public:
        const Request& request;

        // A whole answer with Content-Length; the connection stays open.
        void respond(int status, Headers headers = {}, std::string body = {});
        // Starts a body of unknown length that ends when the connection closes.
        void startStream(int status, Headers headers);
        // False once the client went away.
        bool write(std::string_view bytes);
        // Waits up to the given time; true when the server is stopping.
        bool waitForStop(std::chrono::milliseconds limit);

    private:
        friend class TestHTTPServer;
        Exchange(const Request& request, TestHTTPServer& server, void* connection);
        TestHTTPServer& server_;
        void* connection_;
        bool answered_ = false;
        bool keepAlive_ = true;
    };
    using Handler = std::function<void(Exchange&)>;

    struct TLS {
        std::string certificatePEM;
        std::string keyPEM;
        bool requestClientCertificate = false;
        // The handshake ends without a client certificate; with `rejectClientCertificates`,
        // with any. Both ask for one.
        bool requireClientCertificate = false;
        bool rejectClientCertificates = false;
        // The newest TLS version offered (TLS1_2_VERSION, say); 0: the library's newest.
        int maxProtocolVersion = 0;
    };

    explicit TestHTTPServer(Handler handler, std::optional<TLS> tls = std::nullopt);
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:port/path" (https with TLS), or with the given host name.
    std::string url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
    int connectionsAccepted() const { return connectionsAccepted_; }
    int requestsServed() const { return requestsServed_; }

private:
    void acceptLoop();
    void serve(int socket, int number);

    Handler handler_;
    std::shared_ptr<SSL_CTX> tls_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connectionsAccepted_ { 0 };
    std::atomic<int> requestsServed_ { 0 };

    std::mutex mutex_;  // guards stopping_, sockets_ and threads_
    std::condition_variable stopped_;  // signalled when stopping_ becomes true
    bool stopping_ = false;
    std::vector<int> sockets_;  // open connections, shut down by the destructor
    std::vector<std::thread> threads_;  // one per connection, joined by the destructor
    std::thread acceptThread_;  // accepts until the destructor shuts the listener down
};

}  // namespace vellumbry::testing
