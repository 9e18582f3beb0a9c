#pragma once

#include "transport/ClientCertificateProvider.h"
#include "transport/HTTPClient.h"
#include "transport/HTTPTransfer.h"
#include "transport/URLError.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace vellumbry {

// Sets up libcurl's easy handles for the transfers: once per handle the options every hop shares,
// and on every hop the ones that may differ between hops: the URL, the method, the headers, the
// body read out to libcurl, the TLS trust, the client certificates and the time-outs. Connections,
// DNS and cookies live in the multi and share handles, not here.
//
// Called on the driving thread (see HTTPClient::Engine); the read, seek and TLS callbacks it
// installs run there too, inside curl_multi_perform.
class TransferSetup {
public:
    // `cookies` is the share handle every transfer keeps its cookies in; it outlives this.
    TransferSetup(HTTPClient::AllowInsecure allowInsecure, std::shared_ptr<ClientCertificateProvider> certificates,
        CURLSH* cookies);
    TransferSetup(const TransferSetup&) = delete;
    TransferSetup& operator=(const TransferSetup&) = delete;

    // A request header that would break the request's framing: a line break or a NUL.
    static std::optional<URLError> invalidHeader(const PreparedRequest& request);

    // The options every hop shares, for a handle just made.
    void prepare(CURL* easy) const;
    // A handle that answered a challenge keeps what it learnt (a Digest nonce, the scheme it
    // picked) beyond its options: only a reset forgets that. It is set up as if just made.
    void renew(CURL* easy) const;
    // Drops what points into the transfer that used the handle, before it waits for the next one.
    static void detach(CURL* easy);
    // Sets every option that may differ between hops on the transfer's handle, whatever the
    // handle's last hop set.
    void configure(HTTPTransfer& transfer) const;

private:
    void configureMethod(HTTPTransfer& transfer) const;
    void configureHeaders(HTTPTransfer& transfer) const;
    void configureTLS(HTTPTransfer& transfer) const;
    // Whether the hop goes out with a body (of 0 bytes for a POST without one).
    static bool postsBody(const HTTPTransfer& transfer);

    static CURLcode onSSLContext(CURL* easy, void* sslContext, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* pointer);
    static int onSeek(void* pointer, curl_off_t offset, int origin);

    const HTTPClient::AllowInsecure allowInsecure_;
    const std::shared_ptr<ClientCertificateProvider> certificates_;
    CURLSH* const cookies_;
};

} // namespace vellumbry
