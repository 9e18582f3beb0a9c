#pragma once

#include "building/Header.h"
#include "model/Tree.h"
#include "transport/SSEParser.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry {

// The durations of the phases of one transaction, in seconds. A phase is absent when its
// boundaries were not observed (DNS, connect and TLS on a reused connection, for one).
struct Timing {
    std::optional<double> dns;
    std::optional<double> connect;  // without the TLS handshake
    std::optional<double> tls;
    std::optional<double> send;
    std::optional<double> wait;
    std::optional<double> download;
    double total = 0;  // the whole exchange, redirects included
    bool reusedConnection = false;

    // The phases from the boundary moments of one transaction, all on one clock, in seconds.
    // A phase needs both of its moments; a negative length counts as 0.
    struct Moments {
        std::optional<double> dnsStart, dnsEnd;
        std::optional<double> connectStart, connectEnd;  // connectEnd after the TLS handshake
        std::optional<double> tlsStart, tlsEnd;
        std::optional<double> requestStart, requestEnd;
        std::optional<double> responseStart, responseEnd;
    };
    static Timing fromMoments(const Moments& moments, double total, bool reusedConnection);

    // The present phases in the order DNS, Connect, TLS, Send, Wait, Download.
    std::vector<std::pair<std::string, double>> phases() const;

    friend bool operator==(const Timing&, const Timing&) = default;
    std::size_t hash() const;

    // Keys "dns", "connect", "tls", "send", "wait", "download" (only when present), "total"
    // and "reusedConnection" (required). Throws DecodeError.
    Tree toTree() const;
    static Timing fromTree(const Tree& tree);
};

// What one HTTP exchange produced. A 4xx or 5xx is a response like any other.
struct HTTPResponse {
    int status = 0;
    std::string statusText;
    std::vector<Header> headers;  // one per name, sorted by lower-cased name
    // Every header line as received, sorted by lower-cased name, lines of one name in the order
    // they came: two Set-Cookie lines stay two. Empty where only `headers` is known.
    std::vector<Header> headerLines;
    std::string body;  // the whole body as received, event streams included
    std::optional<std::string> url;  // after the redirects that were followed
    std::optional<std::string> httpVersion;  // "http/1.1", "h2"
    Timing timing;
    std::optional<std::int64_t> transferredBytes;  // body bytes on the wire in the last transaction
    std::optional<std::int64_t> headerBytes;
    std::optional<std::string> remoteAddress;
    // The newest events of an event stream (KeptEvents::limit at most), and how many older ones
    // were not kept.
    std::vector<SSEEvent> events;
    std::size_t droppedEvents = 0;
    int redirects = 0;

    HTTPResponse() = default;
    // The status text becomes the code's reason phrase.
    explicit HTTPResponse(int status);

    // The value of the first header with this name, ignoring case.
    std::optional<std::string> value(std::string_view header) const;
    std::optional<std::string> contentType() const { return value("Content-Type"); }
    // The header lines to show one per row: `headerLines`, else `headers`.
    const std::vector<Header>& lines() const { return headerLines.empty() ? headers : headerLines; }
    bool isEventStream() const;
    bool isImage() const;
    // A Content-Type that names JSON, or a plain-text or absent one over a body that starts
    // like a JSON object or array.
    bool isJSON() const;
    // The body as text, in the charset of the Content-Type when that decodes it.
    std::string text() const;
    std::size_t size() const { return body.size(); }

    // The reason phrase of a status code, from our own table of the registered codes; other
    // codes get the words of their class.
    static std::string statusTextFor(int status);

    friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
    std::size_t hash() const;

    // Keys "status", "statusText", "headers", "headerLines", "body" (Base64), "url", "httpVersion",
    // "timing", "transferredBytes", "headerBytes", "remoteAddress", "events", "droppedEvents",
    // "redirects"; the optional ones, "headerLines" when not empty and "droppedEvents" above 0,
    // only when present. Throws
    // DecodeError.
    Tree toTree() const;
    static HTTPResponse fromTree(const Tree& tree);
};

// The exchange ended without an HTTP response.
class SendError : public std::runtime_error {
public:
    enum class Kind { notHTTP };

    static SendError notHTTP() { return SendError(Kind::notHTTP); }
    Kind kind() const { return kind_; }
    friend bool operator==(const SendError& a, const SendError& b) { return a.kind_ == b.kind_; }

private:
    explicit SendError(Kind kind);
    Kind kind_;
};

// Tests and decoding over body bytes; no state.
namespace BodyText {

// Whether the body can be shown as text: its first 4096 bytes (or, when the cut splits a
// character, the whole body) are UTF-8 and hold no zero byte.
bool isText(std::string_view body);
// The first byte that is not blank is "{" or "[".
bool looksLikeJSON(std::string_view body);
// Honours the charset of the Content-Type when it names a known character set that decodes
// the body; else UTF-8; else ISO Latin 1. The result is UTF-8.
std::string text(std::string_view body, const std::optional<std::string>& contentType);

}  // namespace BodyText

}  // namespace vellumbry
