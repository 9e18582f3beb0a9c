/*
 * Turns the bytes of a PKCS #12 file into an identity and its chain in stages, each with its own
 * error. The bytes are decoded, the passphrase is checked against the file's MAC, and only then
 * are the key and certificates unpacked. Raw OpenSSL pointers pass to shared owners before
 * anything else can throw on their account. The error queue is emptied on the way, so that a
 * reported reason belongs to this import.
 */
#include "transport/PKCS12.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <ctime>

namespace vellumbry::PKCS12 {

namespace {

std::string message(ImportError::Kind kind, std::int32_t status)
{
    switch (kind) {
    case ImportError::Kind::failed:
        return "The certificate couldn’t be read (error " + std::to_string(status) + ").";
    case ImportError::Kind::wrongPassphrase:
        return "The password isn’t right for this file.";
    case ImportError::Kind::unreadable:
        return "This isn’t a .p12 or .pfx file Vellumbry can read.";
    case ImportError::Kind::noIdentity:
        return "This file has no certificate with a private key in it. Export the certificate together with its key.";
    }
    return {};
}

// Files exported by older systems use RC2 or 3DES, which OpenSSL 3 keeps in its "legacy"
// provider. Loading any provider explicitly stops the default one from loading by itself, so
// both are loaded, once per process, into the default library context.
void loadProviders()
{
    // Loaded on first use and unloaded when the process ends.
    struct Providers {
        // A provider that can't be loaded gives null and is not treated as an error here; the
        // import goes on with what did load.
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers()
        {
            if (legacy != nullptr)
                OSSL_PROVIDER_unload(legacy);
            if (standard != nullptr)
                OSSL_PROVIDER_unload(standard);
        }
    };
    // A local static is initialized once even when several threads import at the same time.
    static const Providers providers;
    ERR_clear_error();
}

struct PKCS12Free {
    void operator()(::PKCS12* p12) const { PKCS12_free(p12); }
};

// Takes over the caller's reference. The deleter also runs for a null certificate, which X509_free
// ignores.
std::shared_ptr<X509> owned(X509* certificate) { return { certificate, X509_free }; }

std::string subjectSummary(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The order is the preference: the first of these attributes with usable text names the
    // certificate, so an e-mail address counts only when there is no common name.
    for (const int nid : { NID_commonName, NID_pkcs9_emailAddress, NID_organizationalUnitName, NID_organizationName }) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index < 0)
            continue;
        ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, data);
        if (length <= 0)
            continue;
        std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
        OPENSSL_free(utf8);
        if (!text.empty())
            return text;
    }
    return "Certificate";
}

std::optional<std::chrono::system_clock::time_point> notAfter(X509* certificate)
{
    std::tm parts {};
    const ASN1_TIME* time = X509_get0_notAfter(certificate);
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
        return std::nullopt;
    // The certificate's time is in UTC, so timegm is needed; mktime would shift it by the local
    // time zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// An empty passphrase may have been encoded either as no password or as the empty one.
std::optional<const char*> verifiedPassword(::PKCS12* p12, const std::string& passphrase)
{
    // Without a MAC there is nothing to check the passphrase against, so a wrong one shows up only
    // when the file is parsed. The pointer returned refers to the caller's string, which must
    // outlive it.
    if (!PKCS12_mac_present(p12))
        return passphrase.c_str();
    if (PKCS12_verify_mac(p12, passphrase.c_str(), static_cast<int>(passphrase.size())) == 1)
        return passphrase.c_str();
    // The null returned here is a found password, the absent one, and differs from the nullopt
    // that means no match.
    if (passphrase.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1)
        return nullptr;
    return std::nullopt;
}

}  // namespace

ImportError::ImportError(Kind kind, std::int32_t status)
    : std::runtime_error(message(kind, status))
    , kind_(kind)
    , status_(status)
{
}

Contents open(std::string_view bytes, std::string_view passphrase)
{
    loadProviders();
    ERR_clear_error();
    // d2i_PKCS12 moves the pointer it is given, so it gets this local one.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<::PKCS12, PKCS12Free> p12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())));
    if (!p12) {
        ERR_clear_error();
        throw ImportError::unreadable();
    }
    const std::string password(passphrase);
    const auto verified = verifiedPassword(p12.get(), password);
    if (!verified) {
        ERR_clear_error();
        throw ImportError::wrongPassphrase();
    }

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (PKCS12_parse(p12.get(), *verified, &key, &certificate, &others) != 1) {
        // The reason has to be read before the queue is cleared.
        const auto reason = static_cast<std::int32_t>(ERR_GET_REASON(ERR_peek_last_error()));
        ERR_clear_error();
        throw ImportError::failed(reason);
    }
    Contents contents;
    // Ownership is taken before the check for a complete identity, so a key or certificate that
    // came alone is freed when that check throws.
    contents.key = std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    contents.certificate = owned(certificate);
    std::vector<std::shared_ptr<X509>> chain;
    for (int i = 0; others != nullptr && i < sk_X509_num(others); ++i)
        chain.push_back(owned(sk_X509_value(others, i)));
    // Frees only the stack; its certificates now belong to the chain.
    sk_X509_free(others);
    if (!key || !certificate)
        throw ImportError::noIdentity();

    // The identity's own certificate may be among the others too, so each is compared with it and
    // the rest keep their order.
    for (auto& member : chain) {
        if (X509_cmp(member.get(), certificate) != 0)
            contents.chain.push_back(std::move(member));
    }
    contents.name = subjectSummary(certificate);
    contents.expires = notAfter(certificate);
    return contents;
}

}  // namespace vellumbry::PKCS12
