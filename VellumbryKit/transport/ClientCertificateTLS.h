#pragma once

#include "transport/ClientCertificateProvider.h"

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>

namespace vellumbry {

// What the handshakes of a connection did about client certificates, for the words of a failed
// one: whether the server asked for a certificate, and the name of the one offered. Written and
// read on the thread that drives the handshake.
struct ClientCertificateExchange {
    bool asked = false;
    std::optional<std::string> offered;
};

// Lets a client TLS context answer a server's certificate request from the provider (none: no
// certificate), for the given server host and port, noting in `exchange` (when given) what
// happened. OpenSSL calls back only when the server asks, so nothing is offered to servers that
// don't. The context keeps what it needs and frees it with itself.
void offerClientCertificates(SSL_CTX* context, std::shared_ptr<ClientCertificateProvider> provider, std::string host,
    std::optional<int> port, std::shared_ptr<ClientCertificateExchange> exchange = nullptr);

}  // namespace vellumbry
