#pragma once

#include "building/PreparedRequest.h"
#include "transport/HTTPClient.h"
#include "transport/ClientCertificateTLS.h"
#include "transport/KeptEvents.h"
#include "transport/SSEParser.h"
#include "transport/URLParts.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// One send from its start to its completion, across all its hops: the request as the current hop
// sends it, what that hop received, and what the hops before it leave to the result. Only the
// thread that drives the transfers touches it (see HTTPClient::Engine).
struct HTTPTransfer {
    using Clock = std::chrono::steady_clock;

    std::uint64_t id = 0;
    PreparedRequest request;
    HTTPClient::EventHandler onEvent;
    HTTPClient::Progress onProgress;
    HTTPClient::Completion completion;
    CancelToken cancel;
    CancelToken::HandlerID cancelHandler = 0;
    bool completed = false;
    std::size_t bodyLimit = HTTPClient::defaultResponseLimit;

    CURL* easy = nullptr;
    bool easyCarriesCredentials = false; // the handle was set up to answer challenges
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The current hop.
    std::string method;
    std::string url;
    std::optional<std::string> body;
    std::vector<Header> headers;
    std::optional<URLParts> parts; // of url
    std::optional<URLParts> originalParts; // of the first hop's url
    // What the current hop's handshake did about a client certificate; none over plain HTTP.
    std::shared_ptr<ClientCertificateExchange> certificateExchange;
    std::size_t uploadOffset = 0;
    Clock::time_point hopStart;
    Clock::time_point lastActivity;
    // The driving thread's clock reading before its current round of transfers: activity in
    // a callback is stamped with it, which is close enough for idle time-outs and saves a
    // reading of the clock per header line and chunk.
    const Clock::time_point* roundStart = nullptr;
    std::optional<double> requestEnd;

    // What the current hop received.
    bool sawStatusLine = false;
    std::vector<Header> blockHeaders; // the header block being read
    std::optional<std::vector<Header>> head; // the last complete final header block
    bool eventStream = false;
    std::string data;
    bool bodyTooLarge = false; // the body passed bodyLimit: data holds its first bodyLimit bytes
    SSEParser parser;
    KeptEvents events;
    std::exception_ptr handlerError;
    bool receivedCookies = false; // a hop's answer set a cookie

    int hops = 0;
    double earlierHopsSeconds = 0;

    HTTPTransfer() = default;
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;
    ~HTTPTransfer()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // Forgets what the last hop received and sent, for the next one.
    void beginHop()
    {
        ++hops;
        sawStatusLine = false;
        blockHeaders.clear();
        head.reset();
        eventStream = false;
        data.clear();
        bodyTooLarge = false;
        uploadOffset = 0;
        requestEnd.reset();
    }

    double secondsSinceHopStart() const { return std::chrono::duration<double>(Clock::now() - hopStart).count(); }

    // The request's time-out, which is an idle time-out: no byte either way for this long.
    std::chrono::milliseconds idleTimeout() const
    {
        // No time-out is no choice the platform offers either: fall back to its minute.
        const double seconds = request.timeout > 0 ? request.timeout : 60;
        return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(seconds * 1000)));
    }
};

} // namespace vellumbry
