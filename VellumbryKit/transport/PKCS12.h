#pragma once

#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Reading a PKCS #12 file (.p12, .pfx) with its passphrase into a private key, its certificate
// and the rest of the chain. Old files encrypted with RC2 or 3DES open too: the first use loads
// OpenSSL's "legacy" provider next to the default one.
namespace PKCS12 {

struct Contents {
    // The identity: the private key and its certificate.
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    // The file's other certificates, in file order, without the identity's own.
    std::vector<std::shared_ptr<X509>> chain;
    std::string name;  // the certificate's subject summary, or "Certificate"
    std::optional<std::chrono::system_clock::time_point> expires;
};

class ImportError : public std::runtime_error {
public:
    enum class Kind { failed, wrongPassphrase, unreadable, noIdentity };

    static ImportError failed(std::int32_t status) { return ImportError(Kind::failed, status); }
    static ImportError wrongPassphrase() { return ImportError(Kind::wrongPassphrase); }
    static ImportError unreadable() { return ImportError(Kind::unreadable); }
    static ImportError noIdentity() { return ImportError(Kind::noIdentity); }

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    friend bool operator==(const ImportError& a, const ImportError& b)
    {
        return a.kind_ == b.kind_ && a.status_ == b.status_;
    }

private:
    explicit ImportError(Kind kind, std::int32_t status = 0);
    Kind kind_;
    std::int32_t status_;
};

// Throws ImportError; nothing is kept from a failed import.
Contents open(std::string_view bytes, std::string_view passphrase);

}  // namespace PKCS12

}  // namespace vellumbry
