#pragma once

#include "transport/ClientCertificateProvider.h"

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>

namespace vellumbry {

// Lets a client TLS context answer a server's certificate request from the provider, for the
// given server host and port. OpenSSL calls back only when the server asks, so nothing is
// offered to servers that don't. The context keeps what it needs and frees it with itself.
void offerClientCertificates(
    SSL_CTX* context, std::shared_ptr<ClientCertificateProvider> provider, std::string host, std::optional<int> port);

}  // namespace vellumbry
