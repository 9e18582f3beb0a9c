#pragma once

#include "base/Cancellation.h"
#include "building/PreparedRequest.h"
#include "transport/ClientCertificateProvider.h"
#include "transport/HTTPResponse.h"
#include "transport/SSEParser.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vellumbry {

// Sends prepared requests over HTTP and HTTPS and returns their responses, with timings,
// sizes, redirects and, for text/event-stream responses, the Server-Sent Events as they
// arrive. One client serves the whole app; any number of sends may run at once.
//
// Threads: one libcurl multi handle, with the cookie share, carries every transfer, and one
// thread at a time drives it. That is the client's transport thread, or a caller blocked in
// `send` while no other thread drives: a lone send then costs no hand-over between threads.
// Starting enqueues the request and wakes the driving thread. Event handlers and completions
// run on the driving thread, outside every lock, and must return quickly.
//
// What a send does with the request, hop by hop: redirects are followed by the request's rules
// (301/302 POST and 303 become GET without body or body headers; 307/308 keep the method);
// only http and https are sent, and a redirect to another scheme is returned as the response;
// credentials (Authorization, Cookie, secret headers, whatever header the auth added or a
// keyring value filled, Digest/Basic answers) never go to another origin; self-signed
// certificates are accepted only on local hosts while `allowInsecure` says yes; a client
// certificate is offered only when the server asks. A 4xx or 5xx is a response, not an error.
class HTTPClient {
public:
    using EventHandler = std::function<void(const SSEEvent&)>;
    // Asked at every TLS connection to a local host; may be called from the driving thread.
    using AllowInsecure = std::function<bool()>;
    // Asked when a send starts: the most bytes a response body may have, counted after
    // decoding (gzip, deflate, br), so a small compressed answer cannot inflate past it.
    using ResponseLimit = std::function<std::size_t()>;
    // Room for large exports and dumps, while a hostile or broken server still cannot take the
    // whole memory of the machine.
    static constexpr std::size_t defaultResponseLimit = std::size_t { 256 } * 1024 * 1024;
    // Exactly one of the two is set.
    struct Result {
        std::optional<HTTPResponse> response;
        std::exception_ptr error;
    };
    using Completion = std::function<void(Result)>;
    // Where the cookies that outlive a session are kept between launches (CookieFile), readable
    // by the user alone. Read when the client starts, leaving out the expired ones; written again
    // after responses that set a cookie, by a thread of its own (CookieFileWriter). Without a
    // file, cookies live in memory only.
    struct CookieKeeping {
        std::filesystem::path file;
        // Why the file could not be written; called on the cookie writer's thread.
        std::function<void(const std::string&)> failed;
    };
    // Told how many body bytes the current hop has received, as they arrive, on the driving
    // thread; it must return quickly.
    using Progress = std::function<void(std::size_t received)>;

    explicit HTTPClient(AllowInsecure allowInsecure = {},
        std::shared_ptr<ClientCertificateProvider> certificates = nullptr, ResponseLimit responseLimit = {},
        CookieKeeping cookies = {});
    // Ends every send still running (each completes with CancellationError) and the thread.
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // Blocks the calling thread until the exchange is over. Every event reaches `onEvent`
    // before this returns. Throws CancellationError when `cancel` fires (except for an event
    // stream, whose response so far is returned), SendError when no HTTP response came,
    // URLError for failures on the wire and for a body past the request's own maxBodySize,
    // ResponseTooLargeError (with what arrived) for a body past the client's limit, and
    // whatever `onEvent` throws.
    HTTPResponse send(const PreparedRequest& request, const EventHandler& onEvent = {},
        const CancelToken& cancel = CancelToken());
    // The same without blocking: `completion` runs once, on the driving thread.
    void start(PreparedRequest request, EventHandler onEvent, CancelToken cancel, Completion completion,
        Progress progress = {});

    // Forgets every cookie, also those in the file; sends started later see none.
    void clearCookies();

private:
    class Engine;
    std::shared_ptr<Engine> engine_;
};

}  // namespace vellumbry
