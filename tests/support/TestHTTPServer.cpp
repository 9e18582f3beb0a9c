/*
 * Runs an HTTP/1.1 server on the loopback address, plain or over TLS, whose handler answers
 * through an Exchange and so can send a whole response, a stream or raw bytes. The accept thread
 * starts one thread per connection; serve() does the TLS handshake, then parses requests and calls
 * the handler until one side is done. mutex_ guards the open sockets, the threads and stopping_.
 * The destructor raises stopping_, shuts the sockets down and wakes handlers in waitForStop()
 * before it joins the threads, so a handler that waits there does not hold it up.
 */
#include "support/TestHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <strings.h>

namespace vellumbry::testing {

namespace {

// One accepted connection, plain or TLS, with a read buffer.
class Connection {
public:
    // Takes ownership of ssl, which is null for a plain connection, but not of the socket, which
    // serve() closes.
    Connection(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) { }
    // Must run while the socket is still open, since SSL_shutdown() sends the closing alert
    // through it. It is called once, so it does not wait for the client's own alert.
    ~Connection()
    {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }

    // Must succeed before any read or write on a TLS connection; a plain one has nothing to do. It
    // fails, for instance, when the verify callback turns the client's certificate down.
    bool handshake() { return ssl_ == nullptr || SSL_accept(ssl_) == 1; }

    // The common name from the client's certificate, or empty on a plain connection or when the
    // client sent none. The get1 call adds a reference, hence the X509_free().
    std::string peerName() const
    {
        if (ssl_ == nullptr)
            return {};
        X509* peer = SSL_get1_peer_certificate(ssl_);
        if (peer == nullptr)
            return {};
        // Zeroed so that a subject without a common name yields an empty string. Names beyond 255
        // bytes are cut.
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
        X509_free(peer);
        return name;
    }

    // Gives a line without its CRLF. Bytes past it stay in buffer_, so a body or a further request
    // that arrived in the same read is not lost.
    std::optional<std::string> line()
    {
        for (;;) {
            if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return text;
            }
            if (!fill())
                return std::nullopt;
        }
    }

    // Waits for exactly this many bytes. If the connection ends early the result is none, not a
    // shortened string; a count of 0 succeeds without reading.
    std::optional<std::string> bytes(std::size_t count)
    {
        while (buffer_.size() < count) {
            if (!fill())
                return std::nullopt;
        }
        std::string text = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return text;
    }

    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const int count = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                              : static_cast<int>(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            // Only the plain path retries on EINTR, since errno describes the result of send() but
            // is no reliable guide to that of SSL_write().
            if (count <= 0) {
                if (ssl_ == nullptr && errno == EINTR)
                    continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }

private:
    // Adds at least one byte to buffer_ or returns false, for an orderly close as well as an
    // error. The callers loop because one read may bring less than a line or a body.
    bool fill()
    {
        char chunk[16384];
        for (;;) {
            const int count = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk)
                                              : static_cast<int>(::recv(socket_, chunk, sizeof chunk, 0));
            if (count < 0 && ssl_ == nullptr && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(count));
            return true;
        }
    }

    int socket_;
    SSL* ssl_;
    std::string buffer_;
};

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string statusLine(int status) { return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n"; }

// Compares the whole header value, ignoring case, so "Chunked" counts as well.
bool saysChunked(const TestHTTPServer::Request& request)
{
    const auto coding = request.header("Transfer-Encoding");
    return coding && strcasecmp(coding->c_str(), "chunked") == 0;
}

// A chunked request body, trailers skipped; nothing when the connection ends first. A chunk
// size that is not hexadecimal throws.
std::optional<std::string> chunkedBody(Connection& connection)
{
    std::string body;
    for (;;) {
        const std::optional<std::string> sizeLine = connection.line();
        if (!sizeLine)
            return std::nullopt;
        // Reads the leading hexadecimal digits and ignores what follows, such as a chunk
        // extension: "10;a=b" is 16.
        const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) {
            while (const std::optional<std::string> trailer = connection.line()) {
                if (trailer->empty())
                    return body;
            }
            return std::nullopt;
        }
        // Also takes the CRLF after the data, so the next line() starts at the following chunk
        // size; substr() then drops it. For size 5, 7 bytes are read and 5 kept.
        const std::optional<std::string> data = connection.bytes(size + 2);
        if (!data)
            return std::nullopt;
        body += data->substr(0, size);
    }
}

// The request's body, sized or chunked, after a "100 Continue" when the client waits for one;
// nothing when the connection ends first or the framing cannot be read.
std::optional<std::string> requestBody(Connection& connection, const TestHTTPServer::Request& request)
{
    // Sent before any body byte is awaited; otherwise the client and the server could each wait
    // for the other.
    if (const auto expect = request.header("Expect"); expect && strcasecmp(expect->c_str(), "100-continue") == 0)
        connection.write("HTTP/1.1 100 Continue\r\n\r\n");
    // std::stoul() throws on a size that is no number or is too large. That becomes none, and
    // serve() then drops the connection without calling the handler.
    try {
        if (saysChunked(request))
            return chunkedBody(connection);
        if (const auto length = request.header("Content-Length"))
            return connection.bytes(std::stoul(*length));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A request without framing headers has an empty body, which is different from none: the
    // request is complete.
    return std::string();
}

// OpenSSL's verify callbacks: 1 lets the handshake go on whatever the check found, so a test's own
// certificates pass without a trusted authority; 0 makes the handshake fail.
int acceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }
int rejectEveryCertificate(int, X509_STORE_CTX*) { return 0; }

}  // namespace

std::optional<std::string> TestHTTPServer::Request::header(std::string_view name) const
{
    // The first match wins when a header is repeated. Unlike an empty value, a missing header
    // gives none.
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

// connection must point to a Connection, since the methods cast it back to that. serve() keeps
// that object alive while the handler runs, so an Exchange must not be used after the handler
// returns.
TestHTTPServer::Exchange::Exchange(const Request& request, TestHTTPServer& server, void* connection)
    : request(request)
    , server_(server)
    , connection_(connection)
{
}

void TestHTTPServer::Exchange::respond(int status, Headers headers, std::string body)
{
    std::string head = statusLine(status);
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // The length is that of the body even for HEAD, where the body itself is not sent. It lets the
    // client find the end of the response and reuse the connection.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    answered_ = true;
    static_cast<Connection*>(connection_)->write(head + (request.method == "HEAD" ? std::string() : body));
}

void TestHTTPServer::Exchange::startStream(int status, Headers headers)
{
    std::string head = statusLine(status);
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // No length is announced, so the client knows the end of the body by the connection closing.
    // That is why keepAlive_ is cleared: serve() must not read another request here.
    head += "Connection: close\r\n\r\n";
    answered_ = true;
    keepAlive_ = false;
    static_cast<Connection*>(connection_)->write(head);
}

// Sends the bytes as they are, so a handler can also write a whole response by hand without
// startStream(). The connection closes afterwards, because nothing here knows where such a
// response ends. False means that sending failed, which a streaming handler can take as its cue to
// stop.
bool TestHTTPServer::Exchange::write(std::string_view bytes)
{
    answered_ = true;
    keepAlive_ = false;
    return static_cast<Connection*>(connection_)->write(bytes);
}

bool TestHTTPServer::Exchange::waitForStop(std::chrono::milliseconds limit)
{
    std::unique_lock lock(server_.mutex_);
    // True when the server is stopping, false when the limit passes first. The predicate covers
    // spurious wake-ups and a stop that came before the wait began.
    return server_.stopped_.wait_for(lock, limit, [&] { return server_.stopping_; });
}

TestHTTPServer::TestHTTPServer(Handler handler, std::optional<TLS> tls)
    : handler_(std::move(handler))
{
    // OpenSSL writes to the socket with write(2): a client that went away must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        tls_ = std::shared_ptr<SSL_CTX>(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        // The BIO reads straight from the PEM string without copying, so tls must outlive it; both
        // BIOs are freed before the constructor ends.
        BIO* certificate = BIO_new_mem_buf(tls->certificatePEM.data(), static_cast<int>(tls->certificatePEM.size()));
        BIO* key = BIO_new_mem_buf(tls->keyPEM.data(), static_cast<int>(tls->keyPEM.size()));
        X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        const bool loaded = SSL_CTX_use_certificate(tls_.get(), x509) == 1 && SSL_CTX_use_PrivateKey(tls_.get(), pkey) == 1;
        // The context holds its own references by now, so the local ones are dropped, and before
        // the check, so that a throw leaks none of them.
        X509_free(x509);
        EVP_PKEY_free(pkey);
        BIO_free(certificate);
        BIO_free(key);
        if (!loaded)
            throw std::runtime_error("The test server could not load its certificate.");
        if (tls->requestClientCertificate || tls->requireClientCertificate || tls->rejectClientCertificates) {
            // SSL_VERIFY_PEER alone asks for a certificate but lets a client without one in; the
            // second flag makes the handshake fail for it. With only rejectClientCertificates set,
            // a client that sends a certificate is refused and one that sends none is served.
            const int mode = tls->requireClientCertificate ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                                                           : SSL_VERIFY_PEER;
            SSL_CTX_set_verify(
                tls_.get(), mode, tls->rejectClientCertificates ? rejectEveryCertificate : acceptAnyCertificate);
        }
        // 0 leaves the library's own upper limit in place.
        if (tls->maxProtocolVersion != 0)
            SSL_CTX_set_max_proto_version(tls_.get(), tls->maxProtocolVersion);
    }

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, so the system picks a free one and servers in parallel tests do not
    // collide. getsockname() below tells which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 128) != 0)
        throw std::runtime_error("The test server could not listen on 127.0.0.1.");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestHTTPServer::~TestHTTPServer()
{
    {
        // Setting stopping_ and shutting the sockets down under one lock leaves no gap: a
        // connection is either in sockets_ by now, or acceptLoop() sees stopping_ and closes it.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int socket : sockets_)
            ::shutdown(socket, SHUT_RDWR);
    }
    stopped_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // Once this returns no more threads can be added, so the swap below gets them all. The
    // listener is closed only afterwards, when accept4() no longer uses it.
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    // Joined without the lock, which waitForStop() and the end of serve() both have to take.
    for (auto& thread : threads)
        thread.join();
}

std::string TestHTTPServer::url(std::string_view path, std::string_view host) const
{
    return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_)
        + std::string(path);
}

void TestHTTPServer::acceptLoop()
{
    for (;;) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // ECONNABORTED means one client gave up before it was accepted, which is no reason to
            // stop serving others. Other errors end the loop, among them the one caused by the
            // destructor's shutdown().
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(socket);
            return;
        }
        // The socket is listed before its thread starts, under the lock that serve() takes to
        // remove it, so the removal cannot come first.
        sockets_.push_back(socket);
        const int number = ++connectionsAccepted_;
        threads_.emplace_back([this, socket, number] { serve(socket, number); });
    }
}

void TestHTTPServer::serve(int socket, int number)
{
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_.get());
        SSL_set_fd(ssl, socket);
    }
    {
        // The inner block destroys the Connection, and with it the TLS session, before the socket
        // is closed below.
        Connection connection(socket, ssl);
        if (connection.handshake()) {
            // Read once, as the certificate belongs to the connection; each request on it gets the
            // same name.
            const std::string peer = connection.peerName();
            for (bool keepAlive = true; keepAlive;) {
                const auto requestLine = connection.line();
                if (!requestLine)
                    break;
                Request request;
                request.connection = number;
                request.clientCertificateName = peer;
                const auto firstSpace = requestLine->find(' ');
                // Without a first space the start wraps to 0 and finds nothing either, so the
                // check below covers both cases.
                const auto secondSpace = requestLine->find(' ', firstSpace + 1);
                if (firstSpace == std::string::npos || secondSpace == std::string::npos)
                    break;
                request.method = requestLine->substr(0, firstSpace);
                request.target = requestLine->substr(firstSpace + 1, secondSpace - firstSpace - 1);
                bool complete = true;
                for (;;) {
                    const auto line = connection.line();
                    if (!line) {
                        complete = false;
                        break;
                    }
                    if (line->empty())
                        break;
                    const auto colon = line->find(':');
                    if (colon == std::string::npos)
                        continue;
                    std::string value = line->substr(colon + 1);
                    // Trims blanks on both sides: " a b " becomes "a b". For a value of only
                    // blanks both calls work with npos and leave it empty.
                    value.erase(0, value.find_first_not_of(" \t"));
                    value.erase(value.find_last_not_of(" \t") + 1);
                    request.headers.emplace_back(line->substr(0, colon), std::move(value));
                }
                if (!complete)
                    break;
                std::optional<std::string> body = requestBody(connection, request);
                if (!body)
                    break;
                request.body = std::move(*body);
                // Counted before the handler runs, so a client that has its response finds its
                // request already included. Requests cut short in the headers or body are not
                // counted.
                ++requestsServed_;
                Exchange exchange(request, *this, &connection);
                handler_(exchange);
                const auto connectionHeader = request.header("Connection");
                const bool closing = connectionHeader && strcasecmp(connectionHeader->c_str(), "close") == 0;
                // A handler that returns without answering gets its connection closed, so the
                // client sees the end of the stream and does not wait for a response.
                keepAlive = exchange.answered_ && exchange.keepAlive_ && !closing;
            }
        }
    }
    // The socket leaves the list and is closed under one lock, so the destructor cannot shut down
    // a number that the system has since reused.
    const std::lock_guard lock(mutex_);
    std::erase(sockets_, socket);
    ::close(socket);
}

}  // namespace vellumbry::testing
