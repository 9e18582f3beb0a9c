#pragma once

#include "support/TestHTTPServer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <strings.h>
#include <string_view>
#include <utility>

namespace vellumbry::testing {

// The test HTTP server for tests that only answer: every request goes to one function that
// returns the whole response. Connections are kept alive, request bodies may be sized or chunked.
class LocalHTTPServer {
public:
    using Headers = TestHTTPServer::Headers;
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        Headers headers;
        std::string body;

        // The first header of this name, compared ignoring case; empty when there is none.
        std::string header(std::string_view name) const
        {
            for (const auto& [key, value] : headers) {
                if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
                    return value;
            }
            return {};
        }
    };
    struct Response {
        int status = 200;
        Headers headers;
        std::string body;
    };
    // Called on the connection's own thread; it must be safe to call from several at once.
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHTTPServer(Handler handler)
        : server_([handler = std::move(handler)](TestHTTPServer::Exchange& exchange) {
            const TestHTTPServer::Request& request = exchange.request;
            Response response = handler(Request { request.method, request.target, request.headers, request.body });
            exchange.respond(response.status, std::move(response.headers), std::move(response.body));
        })
    {
    }

    std::uint16_t port() const { return server_.port(); }
    std::string url(std::string_view path = "/") const { return server_.url(path); }

private:
    TestHTTPServer server_;
};

}  // namespace vellumbry::testing
