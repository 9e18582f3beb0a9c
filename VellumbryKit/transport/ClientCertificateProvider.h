#pragma once

#include "transport/CertificateVault.h"
#include "transport/ClientCertificate.h"

#include <openssl/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// What a TLS client presents when the server asks for a certificate.
struct ClientCredential {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::vector<std::shared_ptr<X509>> chain;
    std::string name;  // the certificate's name as the settings list it
};

// Answers client-certificate requests of HTTP and WebSocket handshakes: picks the best enabled
// certificate for the server's host and port, opens its file from the vault once per run, and
// keeps the credential. Called from the transport threads, updated from the app's thread.
class ClientCertificateProvider {
public:
    ClientCertificateProvider(std::vector<ClientCertificate> certificates, std::shared_ptr<CertificateVault> vault);

    // Replaces the list; credentials of certificates no longer in it are dropped.
    void setCertificates(std::vector<ClientCertificate> certificates);
    // Nothing when no enabled certificate matches or its file can't be read or opened; a
    // failed attempt is not remembered, so the next handshake tries again. A port below 1
    // counts as none.
    std::optional<ClientCredential> credential(std::string_view host, std::optional<int> port);

private:
    // Held across the vault read and the decoding, so concurrent handshakes decode a
    // certificate once; guards certificates_ and opened_.
    std::mutex mutex_;
    std::vector<ClientCertificate> certificates_;
    std::map<UUID, ClientCredential> opened_;
    const std::shared_ptr<CertificateVault> vault_;
};

}  // namespace vellumbry
