/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL and exports them as PEM or PKCS
 * #12. Both constructors lead to make(), which fills in the certificate field by field and signs
 * it last, with its own key or the issuer's. The exporters only read the finished pair. OpenSSL
 * objects are freed by hand or by smart pointers, depending on who owns them.
 */
#include "support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vellumbry::testing {

namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("Making a test certificate failed: ") + what);
}

// Copies the text out, because the memory belongs to the BIO and goes away with it.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". X509_add_ext()
// stores a copy, so the extension is freed here; -1 appends it after those already present.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

TestIdentity::TestIdentity(const Options& options) { make(options, nullptr); }

TestIdentity::TestIdentity(const Options& options, const TestIdentity& issuer) { make(options, &issuer); }

// A null issuer means self-signed. An issuer is needed only during the call: its name is copied
// and its key used for signing.
void TestIdentity::make(const Options& options, const TestIdentity* issuer)
{
    key_ = std::shared_ptr<EVP_PKEY>(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key_ != nullptr, "key");
    certificate_ = std::shared_ptr<X509>(X509_new(), X509_free);
    X509* certificate = certificate_.get();
    // Versions count from 0, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit so that the serial number stays positive in DER without a padding byte:
    // 0xC3 becomes 0x43.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    // Offsets are in seconds from now, 86400 to a day. The default options give a start one day
    // ago and an end in 30 days.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -options.startDaysAgo * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), options.validDays * 86400);
    X509_set_pubkey(certificate, key_.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);
    X509* issuerCertificate = issuer ? issuer->certificate() : certificate;
    // The subject must be set before this, as a self-signed certificate copies its issuer name
    // from itself.
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));

    std::string alternatives;
    for (const auto& dns : options.dnsNames)
        alternatives += (alternatives.empty() ? "" : ",") + ("DNS:" + dns);
    for (const auto& ip : options.ipAddresses)
        alternatives += (alternatives.empty() ? "" : ",") + ("IP:" + ip);
    if (!alternatives.empty())
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, alternatives);
    addExtension(certificate, issuerCertificate, NID_basic_constraints,
        options.isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    if (options.isAuthority)
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The signature covers all fields and extensions, so a change made after this would invalidate
    // it. X509_sign() returns the signature's size, hence the test for more than 0.
    check(X509_sign(certificate, issuer ? issuer->key() : key_.get(), EVP_sha256()) > 0, "signature");
}

std::string TestIdentity::certificatePEM() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), certificate_.get());
    return bioText(bio.get());
}

// No cipher is given, so the key is written unencrypted.
std::string TestIdentity::keyPEM() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

namespace {

// Takes ownership of p12 and frees it before checking the length, so a throw there does not leak
// it. Given a null pointer, i2d_PKCS12() allocates the output, which OPENSSL_free() releases.
std::string serialized(PKCS12* p12)
{
    check(p12 != nullptr, "PKCS #12");
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    check(length > 0, "PKCS #12 encoding");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace

std::string TestIdentity::pkcs12(
    std::string_view passphrase, const std::vector<const TestIdentity*>& extra) const
{
    // The stack borrows its certificates: sk_X509_free() frees the stack alone, and the identities
    // keep theirs.
    STACK_OF(X509)* others = sk_X509_new_null();
    for (const auto* identity : extra)
        sk_X509_push(others, identity->certificate());
    // A string_view need not end in a null character, which PKCS12_create() relies on.
    const std::string password(passphrase);
    PKCS12* p12 = PKCS12_create(password.c_str(), "Vellumbry Test", key_.get(), certificate_.get(), others,
        NID_aes_256_cbc, NID_aes_256_cbc, 0, 0, 0);
    sk_X509_free(others);
    return serialized(p12);
}

std::string TestIdentity::pkcs12WithoutKey(std::string_view passphrase) const
{
    STACK_OF(X509)* others = sk_X509_new_null();
    // The certificate goes in as an extra one, with the key and main certificate left null, so the
    // result has no key entry.
    sk_X509_push(others, certificate_.get());
    const std::string password(passphrase);
    PKCS12* p12 = PKCS12_create(password.c_str(), nullptr, nullptr, nullptr, others, 0, NID_aes_256_cbc, 0, 0, 0);
    sk_X509_free(others);
    return serialized(p12);
}

}  // namespace vellumbry::testing
