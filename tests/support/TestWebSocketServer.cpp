/*
 * Runs a blocking WebSocket server on plain threads: one accepts connections, and each connection
 * gets its own thread. That thread does the TLS handshake when a certificate is set, reads the
 * upgrade request, records its headers, and then answers messages until a close command or an
 * error ends it. The accept loop, the connection threads and the public class share one State,
 * whose mutex covers what changes while they run. Destruction first wakes every blocked thread by
 * shutting its socket down, and only then joins.
 */
#include <utility>  // before Asio: GCC 12 needs it for Asio's coroutine support headers

#include "support/TestWebSocketServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <thread>

namespace vellumbry::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

class TestWebSocketServer::State {
public:
    explicit State(Options options)
        : options(std::move(options))
        , acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
    {
        // The parameter has been moved from and hides the member of the same name, so the body
        // must read the member through `this`.
        if (!this->options.certificatePEM.empty()) {
            tls.use_certificate_chain(net::buffer(this->options.certificatePEM));
            tls.use_private_key(net::buffer(this->options.keyPEM), net::ssl::context::pem);
            if (this->options.requestClientCertificate || this->options.requireClientCertificate) {
                tls.set_verify_mode(this->options.requireClientCertificate
                        ? net::ssl::verify_peer | net::ssl::verify_fail_if_no_peer_cert
                        : net::ssl::verify_peer);
                // Accepts whatever certificate the client presents, self-signed ones included. A
                // missing one still fails under verify_fail_if_no_peer_cert, as OpenSSL doesn't
                // consult the callback for that.
                tls.set_verify_callback([](bool, net::ssl::verify_context&) { return true; });
            }
        }
    }

    Options options;
    // Never run, since all calls here are synchronous. Declared before the acceptor and the
    // sockets, which must be destroyed before it.
    net::io_context io;
    net::ssl::context tls { net::ssl::context::tls_server };
    tcp::acceptor acceptor;

    mutable std::mutex mutex;  // guards stopping, sockets, threads and handshakes
    bool stopping = false;
    std::vector<std::shared_ptr<tcp::socket>> sockets;  // open connections, shut down on stop
    std::vector<std::thread> threads;  // one per connection
    std::vector<Headers> handshakes;
    std::thread acceptThread;  // accepts until the acceptor closes

    void acceptLoop()
    {
        for (;;) {
            auto socket = std::make_shared<tcp::socket>(io);
            beast::error_code error;
            acceptor.accept(*socket, error);
            // Taken only after accept returns, so a blocked accept never holds up the destructor.
            // A connection is either registered before `stopping` is set, and then shut down with
            // the others, or dropped here.
            const std::lock_guard lock(mutex);
            if (error || stopping)
                return;
            sockets.push_back(socket);
            threads.emplace_back([this, socket] { serve(socket); });
        }
    }

    template <typename Stream> void run(websocket::stream<Stream>& ws, const std::string& peer)
    {
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        // The request is read by hand, not by ws.accept(), so that its headers can be recorded
        // before the upgrade is answered.
        http::read(ws.next_layer(), buffer, request);
        Headers headers;
        for (const auto& field : request)
            headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        bool wrongAccept = false;
        {
            const std::lock_guard lock(mutex);
            handshakes.push_back(headers);
            // Counted after the push: with wrongAccepts 1 the first handshake gives 1 <= 1 and is
            // spoiled, the second gives 2 and is not; 0 spoils none.
            wrongAccept = handshakes.size() <= options.wrongAccepts;
        }
        const auto offered = request[http::field::sec_websocket_protocol];
        const auto chosen = options.subprotocol;
        // Runs inside ws.accept() below, so the locals captured by reference are still alive. It
        // comes after Beast has filled in its own accept value, which set() replaces.
        ws.set_option(websocket::stream_base::decorator([&](websocket::response_type& response) {
            if (chosen && offered.find(*chosen) != beast::string_view::npos)
                response.set(http::field::sec_websocket_protocol, *chosen);
            if (wrongAccept)
                response.set(http::field::sec_websocket_accept, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
        }));
        ws.accept(request);
        for (;;) {
            // A new buffer for each message, because read() appends to what the buffer already
            // holds.
            beast::flat_buffer message;
            ws.read(message);
            const std::string text = beast::buffers_to_string(message.data());
            if (ws.got_text() && text.rfind("close:", 0) == 0) {
                // For "close:1001:bye" the second colon is at 10, giving code 1001 and reason
                // "bye". Without it the code takes the rest of the text and the reason is empty.
                const auto colon = text.find(':', 6);
                const auto code = static_cast<std::uint16_t>(std::stoi(text.substr(6, colon - 6)));
                websocket::close_reason reason;
                reason.code = code;
                reason.reason = colon == std::string::npos ? "" : text.substr(colon + 1);
                ws.close(reason);
                return;
            }
            if (ws.got_text() && text.rfind("binary:", 0) == 0) {
                std::string bytes;
                // "binary:00ff" reads the pairs at 7 and 9; an odd last digit is ignored.
                for (std::size_t i = 7; i + 1 < text.size(); i += 2)
                    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
                ws.binary(true);
                ws.write(net::buffer(bytes));
                continue;
            }
            if (ws.got_text() && text.rfind("each:", 0) == 0) {
                ws.text(true);
                for (std::size_t start = 5;;) {
                    const std::size_t comma = text.find(',', start);
                    // "each:A,B" sends [5, 6) and then the rest from 7. An empty piece goes out as
                    // an empty frame.
                    ws.write(net::buffer(text.substr(start, comma - start)));
                    if (comma == std::string::npos)
                        break;
                    start = comma + 1;
                }
                continue;
            }
            if (ws.got_text() && text == "whoami") {
                ws.text(true);
                ws.write(net::buffer(peer));
                continue;
            }
            // The frame type sticks to the stream from one write to the next, so every answer sets
            // it first.
            ws.binary(ws.got_binary());
            ws.write(message.data());
        }
    }

    void serve(const std::shared_ptr<tcp::socket>& socket)
    {
        // An exception leaving a thread's function would end the whole test program. It is also
        // the usual way out of run(), as read() throws once the client closes.
        try {
            if (options.certificatePEM.empty()) {
                websocket::stream<tcp::socket&> ws(*socket);
                run(ws, "");
                return;
            }
            websocket::stream<beast::ssl_stream<tcp::socket&>> ws(*socket, tls);
            ws.next_layer().handshake(net::ssl::stream_base::server);
            std::string peer;
            if (X509* certificate = SSL_get1_peer_certificate(ws.next_layer().native_handle())) {
                char name[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
                peer = name;
                // The get1 call handed over a reference of its own, which must be released here.
                X509_free(certificate);
            }
            run(ws, peer);
        } catch (const std::exception&) {
            // The client went away or failed its handshake; the test looks at the client side.
        }
    }
};

TestWebSocketServer::TestWebSocketServer()
    : TestWebSocketServer(Options {})
{
}

TestWebSocketServer::TestWebSocketServer(Options options)
    : state_(std::make_shared<State>(std::move(options)))
{
    state_->acceptor.listen();
    // The raw pointer suffices because the destructor joins this thread before letting go of the
    // state.
    state_->acceptThread = std::thread([state = state_.get()] { state->acceptLoop(); });
}

TestWebSocketServer::~TestWebSocketServer()
{
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (const auto& socket : state_->sockets) {
            beast::error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    // Shutting the listener down wakes the blocked accept; the descriptor is closed only after the
    // join, when the accept thread no longer uses it.
    beast::error_code ignored;
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    state_->acceptThread.join();
    state_->acceptor.close(ignored);
    {
        const std::lock_guard lock(state_->mutex);
        // No thread can be added any more. They are joined outside the lock because a connection
        // still in its handshake needs the mutex to finish.
        threads.swap(state_->threads);
    }
    for (auto& thread : threads)
        thread.join();
}

std::uint16_t TestWebSocketServer::port() const { return state_->acceptor.local_endpoint().port(); }

std::string TestWebSocketServer::url(std::string_view path, std::string_view host) const
{
    return std::string(state_->options.certificatePEM.empty() ? "ws://" : "wss://") + std::string(host) + ":"
        + std::to_string(port()) + std::string(path);
}

std::vector<TestWebSocketServer::Headers> TestWebSocketServer::handshakes() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->handshakes;
}

}  // namespace vellumbry::testing
