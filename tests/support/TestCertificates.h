#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::testing {

// A private key with a certificate, made in memory for a test: self-signed, or signed by
// another TestIdentity acting as a small certificate authority.
class TestIdentity {
public:
    struct Options {
        std::string commonName = "Vellumbry Test";
        std::vector<std::string> dnsNames;  // subjectAltName DNS entries
        std::vector<std::string> ipAddresses;  // subjectAltName IP entries
        long validDays = 30;
        long startDaysAgo = 1;
        bool isAuthority = false;
    };

    explicit TestIdentity(const Options& options);
    TestIdentity(const Options& options, const TestIdentity& issuer);

    EVP_PKEY* key() const { return key_.get(); }
    X509* certificate() const { return certificate_.get(); }
    std::string certificatePEM() const;
    std::string keyPEM() const;

    // A PKCS #12 file (AES) of the key and certificate plus the extra certificates given.
    std::string pkcs12(std::string_view passphrase, const std::vector<const TestIdentity*>& extra = {}) const;
    // A PKCS #12 file that holds only this certificate, no key.
    std::string pkcs12WithoutKey(std::string_view passphrase) const;

private:
    void make(const Options& options, const TestIdentity* issuer);
    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
};

}  // namespace vellumbry::testing
