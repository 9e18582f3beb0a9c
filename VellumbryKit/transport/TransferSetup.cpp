#include "transport/TransferSetup.h"

#include "transport/ClientCertificateTLS.h"
#include "transport/Hosts.h"
#include "transport/ResponseReading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vellumbry {

namespace {

bool hasLineBreak(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

TransferSetup::TransferSetup(
    HTTPClient::AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates, CURLSH* cookies)
    : allowInsecure_(std::move(allowInsecure))
    , certificates_(std::move(certificates))
    , cookies_(cookies)
{
}

std::optional<URLError> TransferSetup::invalidHeader(const PreparedRequest& request)
{
    for (const auto& header : request.headers) {
        if (hasLineBreak(header.name) || hasLineBreak(header.value))
            return URLError(URLError::Code::invalidHeader, request.url, header.name);
    }
    return std::nullopt;
}

void TransferSetup::prepare(CURL* easy) const
{
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A reused handle would otherwise resume TLS sessions made under an earlier hop's trust
    // and client certificate.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vellumbry");
    // The request's time-out is an idle time-out, kept by the driving thread; a whole exchange,
    // streams included, may last at most seven days.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 604800L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ResponseReading::onHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ResponseReading::onData);
    // Only called for a body; the body goes through them, which also marks when sending ended.
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TransferSetup::onRead);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &TransferSetup::onSeek);
    // Only called for TLS connections; also without certificates, to know whether a server asked.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TransferSetup::onSSLContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
}

// curl_easy_reset forgets, without freeing, a cookie file name that no transfer has read yet;
// with the shared cookies clearing the name first clears only that name.
void TransferSetup::renew(CURL* easy) const
{
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(easy);
    prepare(easy);
}

void TransferSetup::detach(CURL* easy)
{
    // The transfer that owns these goes now; the next hop sets its own.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
}

void TransferSetup::configure(HTTPTransfer& transfer) const
{
    if (transfer.easyCarriesCredentials)
        renew(transfer.easy);
    transfer.easyCarriesCredentials = false;
    CURL* easy = transfer.easy;
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    const auto timeoutMilliseconds = static_cast<long>(transfer.idleTimeout().count());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);

    configureMethod(transfer);
    configureHeaders(transfer);
    configureTLS(transfer);
    transfer.certificateExchange.reset();

    // Basic and Digest challenges are answered for the original origin only.
    const auto& parts = transfer.parts;
    const bool sameOrigin = parts && parts == transfer.originalParts;
    if (transfer.request.digest && sameOrigin) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(easy, CURLOPT_USERNAME, transfer.request.digest->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer.request.digest->password.c_str());
        transfer.easyCarriesCredentials = true;
    }
}

void TransferSetup::configureMethod(HTTPTransfer& transfer) const
{
    CURL* easy = transfer.easy;
    const auto& method = transfer.method;
    const bool head = method == "HEAD";
    // HTTPGET also turns off NOBODY and an upload.
    if (postsBody(transfer)) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body ? transfer.body->size() : 0));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    }
    if (head)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    const char* custom = nullptr;
    if (!head && method != "GET" && method != "POST")
        custom = method.c_str();
    else if (method == "GET" && transfer.body)
        custom = "GET";
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom);
}

bool TransferSetup::postsBody(const HTTPTransfer& transfer)
{
    return transfer.method != "HEAD" && (transfer.body || transfer.method == "POST");
}

void TransferSetup::configureHeaders(HTTPTransfer& transfer) const
{
    bool hasExpect = false;
    bool hasContentType = false;
    for (const auto& header : transfer.headers) {
        hasExpect = hasExpect || headerNameEquals(header.name, "Expect");
        hasContentType = hasContentType || headerNameEquals(header.name, "Content-Type");
        // libcurl drops "Name:" (it removes a header it would add); "Name;" sends it empty.
        const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
    }
    // libcurl asks for 100-continue only before a body.
    if (!hasExpect && postsBody(transfer))
        transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    // libcurl types a POST as a form even when it carries no body at all.
    if (!hasContentType)
        transfer.headerList = curl_slist_append(transfer.headerList, "Content-Type:");
    curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, transfer.headerList);
}

void TransferSetup::configureTLS(HTTPTransfer& transfer) const
{
    const auto& parts = transfer.parts;
    // The setting is asked first; the host is looked at only when it says yes.
    const bool trustAnything
        = parts && parts->scheme == "https" && allowInsecure_ && allowInsecure_() && Hosts::isLocal(parts->host);
    curl_easy_setopt(transfer.easy, CURLOPT_SSL_VERIFYPEER, trustAnything ? 0L : 1L);
    curl_easy_setopt(transfer.easy, CURLOPT_SSL_VERIFYHOST, trustAnything ? 0L : 2L);
}

// The certificate is chosen for the host and port the hop goes to; what the handshake does about
// it is noted on the transfer whose hop made the connection.
CURLcode TransferSetup::onSSLContext(CURL* easy, void* sslContext, void* self)
{
    const auto* setup = static_cast<const TransferSetup*>(self);
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    const auto parts = url ? urlParts(url) : std::nullopt;
    HTTPTransfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    std::shared_ptr<ClientCertificateExchange> exchange;
    if (transfer != nullptr) {
        transfer->certificateExchange = std::make_shared<ClientCertificateExchange>();
        exchange = transfer->certificateExchange;
    }
    offerClientCertificates(static_cast<SSL_CTX*>(sslContext), setup->certificates_,
        parts ? parts->host : std::string(), parts ? std::optional<int>(static_cast<int>(parts->port)) : std::nullopt,
        std::move(exchange));
    return CURLE_OK;
}

std::size_t TransferSetup::onRead(char* buffer, std::size_t size, std::size_t count, void* pointer)
{
    auto& transfer = *static_cast<HTTPTransfer*>(pointer);
    transfer.lastActivity = *transfer.roundStart;
    const std::string_view body = transfer.body ? std::string_view(*transfer.body) : std::string_view();
    const auto piece = body.substr(std::min(transfer.uploadOffset, body.size()), size * count);
    std::memcpy(buffer, piece.data(), piece.size());
    transfer.uploadOffset += piece.size();
    if (transfer.uploadOffset >= body.size() && !transfer.requestEnd)
        transfer.requestEnd = transfer.secondsSinceHopStart();
    return piece.size();
}

int TransferSetup::onSeek(void* pointer, curl_off_t offset, int origin)
{
    auto& transfer = *static_cast<HTTPTransfer*>(pointer);
    if (origin != SEEK_SET || offset < 0)
        return CURL_SEEKFUNC_CANTSEEK;
    transfer.uploadOffset = static_cast<std::size_t>(offset);
    transfer.requestEnd.reset();
    return CURL_SEEKFUNC_OK;
}

} // namespace vellumbry
