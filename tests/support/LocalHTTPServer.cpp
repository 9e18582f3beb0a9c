/*
 * Serves plain HTTP/1.1 on the loopback address. The constructor opens the listener and starts the
 * accept thread; that thread gives each connection a thread of its own, which parses a request,
 * hands it to the handler and writes the response, then reads the next request on the same
 * connection. The list of open descriptors and the list of threads are shared under
 * connectionsLock_. Destruction depends on shutdown() waking blocked calls, so that first the
 * accept thread and then the connection threads can be joined.
 */
#include "support/LocalHTTPServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellumbry::testing {

namespace {

// An unlisted status still gets a well-formed status line: 503 is sent as "HTTP/1.1 503 Status".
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

// Reads from one connection, buffering what arrives beyond the part asked for.
class Reader {
public:
    // The descriptor is borrowed; serve() closes it. One Reader has to last as long as its
    // connection, because buffer_ may already hold the start of the next request.
    explicit Reader(int fd) : fd_(fd) { }

    // The next line without its CRLF, or none when the connection ends before a whole line came.
    // From "A: b\r\n\r\nxy" it gives "A: b", then an empty line, and leaves "xy" for bytes().
    std::optional<std::string> line()
    {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return text;
            }
            if (!fill())
                return std::nullopt;
        }
    }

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

private:
    // Blocks until some bytes arrive. End of stream and errors both give false, and so does the
    // destructor's shutdown(), which is how an idle connection thread gets released.
    bool fill()
    {
        char chunk[16384];
        for (;;) {
            const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(count));
            return true;
        }
    }

    int fd_;
    std::string buffer_;
};

bool sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // departed client into an error; otherwise SIGPIPE would by default end the whole test
        // process.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::optional<std::string> chunkedBody(Reader& reader)
{
    std::string body;
    for (;;) {
        const std::optional<std::string> sizeLine = reader.line();
        if (!sizeLine)
            return std::nullopt;
        // Parsing stops at the first character that is not hexadecimal, so "1a;x=y" gives 26. A
        // line with no leading number throws, and serve() catches that.
        const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) {
            // Trailer lines are read and dropped up to the blank one, so that the next request
            // starts at its request line.
            while (const std::optional<std::string> trailer = reader.line()) {
                if (trailer->empty())
                    return body;
            }
            return std::nullopt;
        }
        // The two extra bytes are the CRLF that ends the chunk's data; they are consumed here and
        // left out of the body.
        const std::optional<std::string> data = reader.bytes(size + 2);
        if (!data)
            return std::nullopt;
        body += data->substr(0, size);
    }
}

std::optional<LocalHTTPServer::Request> readRequest(Reader& reader, int connection)
{
    const std::optional<std::string> requestLine = reader.line();
    if (!requestLine)
        return std::nullopt;
    LocalHTTPServer::Request request;
    const std::size_t firstSpace = requestLine->find(' ');
    // When there is no first space, firstSpace + 1 wraps to 0 and this search fails too, so one
    // check after both is enough. For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, and the
    // target is the 4 characters between them.
    const std::size_t secondSpace = requestLine->find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return std::nullopt;
    request.method = requestLine->substr(0, firstSpace);
    request.target = requestLine->substr(firstSpace + 1, secondSpace - firstSpace - 1);
    for (;;) {
        const std::optional<std::string> line = reader.line();
        if (!line)
            return std::nullopt;
        if (line->empty())
            break;
        const std::size_t colon = line->find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line->substr(colon + 1);
        // A value of only blanks is erased whole here; in the next line npos + 1 wraps to 0, and
        // it stays empty.
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        request.headers.emplace_back(line->substr(0, colon), std::move(value));
    }
    // This must precede reading the body: a client that sent Expect may hold the body back until
    // it gets the interim answer.
    if (strcasecmp(request.header("Expect").c_str(), "100-continue") == 0)
        sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    // Chunked framing wins over Content-Length. With neither header the body stays empty and
    // nothing more is read.
    if (strcasecmp(request.header("Transfer-Encoding").c_str(), "chunked") == 0) {
        std::optional<std::string> body = chunkedBody(reader);
        if (!body)
            return std::nullopt;
        request.body = std::move(*body);
    } else if (const std::string length = request.header("Content-Length"); !length.empty()) {
        std::optional<std::string> body = reader.bytes(std::stoul(length));
        if (!body)
            return std::nullopt;
        request.body = std::move(*body);
    }
    return request;
}

}  // namespace

std::string LocalHTTPServer::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        // The sizes are compared first, since strncasecmp() over name.size() characters alone
        // would also accept a longer key that starts with the name.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return {};
}

LocalHTTPServer::LocalHTTPServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error("cannot open a socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 makes bind() pick a free port, which getsockname() then reads back. The socket is
    // closed by hand on failure because the destructor does not run when a constructor throws.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since acceptLoop() uses listener_. Clients may connect even before the thread
    // runs: the listening socket queues them.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LocalHTTPServer::~LocalHTTPServer()
{
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed, so that accept4() cannot be left using a descriptor
    // number that has been given to something else.
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(connectionsLock_);
        for (const int connection : connections_)
            ::shutdown(connection, SHUT_RDWR);
        // The threads are taken out and joined without the lock, because serve() needs it to
        // finish; joining while holding it would deadlock.
        threads.swap(connectionThreads_);
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::string LocalHTTPServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LocalHTTPServer::acceptLoop()
{
    while (!stopping_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const std::lock_guard lock(connectionsLock_);
        if (stopping_) {
            ::close(connection);
            return;
        }
        // The descriptor is listed before its thread starts, and under the same lock, so serve()
        // is sure to find it when it removes it.
        connections_.push_back(connection);
        connectionThreads_.emplace_back([this, connection] { serve(connection); });
    }
}

void LocalHTTPServer::serve(int connection)
{
    Reader reader(connection);
    for (;;) {
        std::optional<Request> request;
        try {
            request = readRequest(reader, connection);
        } catch (const std::exception&) {  // an unreadable size: the client is answered by closing
        }
        if (!request)
            break;
        // The handler runs outside the try block and must not throw: an exception that leaves this
        // thread would terminate the process.
        const Response response = handler_(*request);
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
        const bool closing = strcasecmp(request->header("Connection").c_str(), "close") == 0;
        // A HEAD response keeps the Content-Length of the body but leaves the body out.
        if (!sendAll(connection, head) || (request->method != "HEAD" && !sendAll(connection, response.body)) || closing)
            break;
    }
    // Removal and closing share one locked section, so the destructor cannot shut down a number
    // that was closed and then reused.
    const std::lock_guard lock(connectionsLock_);
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    ::close(connection);
}

}  // namespace vellumbry::testing
