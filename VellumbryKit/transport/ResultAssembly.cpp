/*
 * Turns a finished hop into what the caller gets: a response, or an error that says why there is
 * none. Building the response completes the event stream, then moves the headers, body and events
 * out of the transfer and reads the rest from the curl handle, so it works once per transfer and
 * before the handle is reused. The failure path maps libcurl's codes to the client's own, looking
 * first at the client certificate exchange, since a refusal there hides behind ordinary connection
 * errors.
 */
#include "transport/ResultAssembly.h"

#include "transport/HTTPTransfer.h"
#include "transport/ResponseReading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace vellumbry::ResultAssembly {

namespace {

char lowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders header names as their lower-cased forms would be ordered, without making them.
bool nameLess(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowerASCII(x) < lowerASCII(y); });
}

// The lines sorted by lower-cased name; lines of one name keep the order they came in.
std::vector<Header> sortedLines(std::vector<Header> lines)
{
    // The sort must be stable, or repeated lines such as Set-Cookie would lose the order the
    // server sent them in.
    std::stable_sort(
        lines.begin(), lines.end(), [](const Header& a, const Header& b) { return nameLess(a.name, b.name); });
    return lines;
}

// One header per name (values of repeated names joined with ", "), from lines sorted by name;
// the first spelling of a name is kept.
std::vector<Header> combinedHeaders(const std::vector<Header>& lines)
{
    std::vector<Header> headers;
    headers.reserve(lines.size());
    for (const Header& line : lines) {
        // Only neighbours are compared, which is why the lines must come sorted. "Accept: a"
        // followed by "accept: b" gives "Accept: a, b".
        if (!headers.empty() && headerNameEquals(headers.back().name, line.name)) {
            headers.back().value += ", ";
            headers.back().value += line.value;
            continue;
        }
        headers.push_back(line);
    }
    return headers;
}

// libcurl's moments are seconds from the start of the hop; a reused connection made none.
Timing timing(HTTPTransfer& transfer)
{
    CURL* easy = transfer.easy;
    const auto seconds = [&](CURLINFO info) {
        curl_off_t microseconds = 0;
        curl_easy_getinfo(easy, info, &microseconds);
        return static_cast<double>(microseconds) / 1e6;
    };
    const double lookup = seconds(CURLINFO_NAMELOOKUP_TIME_T);
    const double connect = seconds(CURLINFO_CONNECT_TIME_T);
    const double handshake = seconds(CURLINFO_APPCONNECT_TIME_T);
    const double pretransfer = seconds(CURLINFO_PRETRANSFER_TIME_T);
    const double firstByte = seconds(CURLINFO_STARTTRANSFER_TIME_T);
    double total = seconds(CURLINFO_TOTAL_TIME_T);
    // When libcurl has no total to give, the transfer's own clock stands in.
    if (total <= 0)
        total = transfer.secondsSinceHopStart();
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    // No new connection was opened for this hop, so the lookup, connect and TLS moments stay
    // unset.
    const bool reused = connects == 0;

    Timing::Moments moments;
    if (!reused) {
        moments.dnsStart = 0;
        moments.dnsEnd = lookup;
        moments.connectStart = lookup;
        // Connecting includes the TLS handshake when there was one. With a lookup at 0.02, a
        // connection at 0.05 and a handshake done at 0.12, connecting spans 0.02 to 0.12 and TLS
        // 0.05 to 0.12. Without TLS the handshake time is 0 and connecting ends at 0.05.
        moments.connectEnd = handshake > 0 ? handshake : connect;
        if (handshake > 0) {
            moments.tlsStart = connect;
            moments.tlsEnd = handshake;
        }
    }
    if (pretransfer > 0) {
        moments.requestStart = pretransfer;
        // The end never comes before the start; if no end was recorded, the request takes no time
        // at all.
        moments.requestEnd = std::max(pretransfer, transfer.requestEnd.value_or(pretransfer));
    }
    if (firstByte > 0) {
        moments.responseStart = firstByte;
        moments.responseEnd = total;
    }
    // The moments describe this last hop alone, while the total also covers the redirects before
    // it.
    return Timing::fromMoments(moments, transfer.earlierHopsSeconds + total, reused);
}

} // namespace

HTTPResponse response(HTTPTransfer& transfer)
{
    CURL* easy = transfer.easy;
    // This has to come before the events are taken below, or those completed by the end of the
    // stream would be missing.
    ResponseReading::finishReading(transfer);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HTTPResponse response(static_cast<int>(status));
    // The transfer must have a final head by now: it is used without a check and moved from.
    response.headerLines = sortedLines(std::move(*transfer.head));
    response.headers = combinedHeaders(response.headerLines);
    // A server that announced far more than it sent leaves no reserved room in the response.
    if (transfer.data.capacity() > 2 * transfer.data.size() + 65536)
        transfer.data.shrink_to_fit();
    response.body = std::move(transfer.data);
    response.droppedEvents = transfer.events.dropped();
    response.events = transfer.events.take();
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    // The transfer's own URL is the fallback when libcurl names none.
    response.url = url ? std::string(url) : transfer.url;

    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    switch (version) {
    case CURL_HTTP_VERSION_1_0:
        response.httpVersion = "http/1.0";
        break;
    case CURL_HTTP_VERSION_1_1:
        response.httpVersion = "http/1.1";
        break;
    case CURL_HTTP_VERSION_2_0:
        response.httpVersion = "h2";
        break;
    case CURL_HTTP_VERSION_3:
        response.httpVersion = "h3";
        break;
    // Any other version leaves the field as the response was constructed.
    default:
        break;
    }
    curl_off_t downloaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    if (downloaded > 0)
        response.transferredBytes = static_cast<std::int64_t>(downloaded);
    long headerSize = 0;
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerSize);
    if (headerSize > 0)
        response.headerBytes = headerSize;
    char* address = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address);
    if (address != nullptr && *address != '\0')
        response.remoteAddress = std::string(address);
    response.timing = timing(transfer);
    // The first request is a hop too, so three hops are two redirects; the floor keeps a count of
    // 0 from giving -1.
    response.redirects = std::max(0, transfer.hops - 1);
    return response;
}

// Tells a peer that replied with something other than HTTP from one that failed to reply. A status
// line seen at any point in the transfer settles it as HTTP.
bool answeredWithoutHTTP(const HTTPTransfer& transfer, CURLcode result)
{
    if (transfer.sawStatusLine)
        return false;
    if (result == CURLE_OK || result == CURLE_WEIRD_SERVER_REPLY)
        return true;
    const auto& parts = transfer.parts;
    // For an http or https URL this code can't be about the URL's scheme, so it is taken to be
    // about the reply.
    return result == CURLE_UNSUPPORTED_PROTOCOL && parts && isHTTPScheme(parts->scheme);
}

namespace {

// A server that asked for a client certificate in the handshake and then closed the connection
// before any answer turned down what it was given: no certificate, or the one offered.
std::optional<URLError> clientCertificateFailure(const HTTPTransfer& transfer, CURLcode result)
{
    const auto& exchange = transfer.certificateExchange;
    // A status line means the server did answer, so the failure is not put down to the
    // certificate.
    if (!exchange || !exchange->asked || transfer.sawStatusLine)
        return std::nullopt;
    // A refusal can surface as any of these. In TLS 1.3 the client may finish its side of the
    // handshake before the server judges the certificate, so the refusal arrives as a receive or
    // send error. Other codes, such as a timeout, keep their own meaning.
    switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        break;
    default:
        return std::nullopt;
    }
    if (exchange->offered)
        return URLError(URLError::Code::clientCertificateRejected, transfer.url, *exchange->offered);
    return URLError(URLError::Code::clientCertificateRequired, transfer.url);
}

} // namespace

URLError failure(HTTPTransfer& transfer, CURLcode result)
{
    using Code = URLError::Code;
    const auto& url = transfer.url;
    // This goes first because the codes overlap: a receive error after a certificate request would
    // otherwise be reported as a lost connection.
    if (auto certificate = clientCertificateFailure(transfer, result))
        return std::move(*certificate);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return URLError(Code::cannotFindHost, url);
    case CURLE_COULDNT_CONNECT: {
        // The system's error number separates having no route to the host from a host that was
        // reachable but didn't accept the connection.
        long osError = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return URLError(Code::notConnectedToInternet, url);
        return URLError(Code::cannotConnectToHost, url);
    }
    case CURLE_OPERATION_TIMEDOUT:
        return URLError(Code::timedOut, url);
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = 0;
        // The general code says only that verification failed; the verify result tells which
        // certificate error to report.
        curl_easy_getinfo(transfer.easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return URLError(URLError::certificateFailure(verifyResult), url);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CACERT_BADFILE:
        return URLError(Code::secureConnectionFailed, url);
    // These get here only when no certificate request was recorded or a status line had arrived,
    // so no offered certificate is named.
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
        return URLError(Code::clientCertificateRejected, url);
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a header line over its limit this way.
        if (!transfer.head)
            return URLError(Code::headersTooLarge, url);
        // With a head already in place the header limit isn't the explanation, so libcurl's own
        // text is passed on.
        return URLError(Code::unknown, url, curl_easy_strerror(result));
    case CURLE_RECV_ERROR:
        // What libcurl found wrong with the answer itself, rather than with the connection, it
        // only says in words.
        if (std::strstr(transfer.errorBuffer, "chunked-encoding") != nullptr)
            return URLError(Code::badServerResponse, url);
        if (std::strstr(transfer.errorBuffer, "response headers") != nullptr)
            return URLError(Code::headersTooLarge, url);
        // The two tests above depend on libcurl's wording; a message that matches neither ends up
        // here.
        return URLError(Code::networkConnectionLost, url);
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return URLError(Code::networkConnectionLost, url);
    case CURLE_WEIRD_SERVER_REPLY:
        return URLError(Code::badServerResponse, url);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError(Code::unsupportedURL, url);
    case CURLE_URL_MALFORMAT:
        return URLError(Code::badURL, url);
    case CURLE_BAD_CONTENT_ENCODING:
        return URLError(Code::cannotDecodeContentData, url);
    default:
        // The error buffer has the more specific text, but it may be empty, and then the general
        // text for the code is used.
        return URLError(Code::unknown, url,
            transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer) : curl_easy_strerror(result));
    }
}

} // namespace vellumbry::ResultAssembly
