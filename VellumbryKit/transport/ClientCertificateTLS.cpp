/*
 * Connects a certificate provider to an OpenSSL client context. Setup stores the provider, host,
 * port and exchange record in an extra-data slot of the SSL_CTX. In a handshake the callback gets
 * them back through the SSL, asks the provider and hands the certificate and key to OpenSSL.
 */
#include "transport/ClientCertificateTLS.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace vellumbry {

namespace {

// Kept with the SSL_CTX, which may outlive the request that made its connection.
struct CertificateContext {
    std::shared_ptr<ClientCertificateProvider> provider;
    std::string host;
    std::optional<int> port;
    std::shared_ptr<ClientCertificateExchange> exchange;
};

void freeCertificateContext(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    // OpenSSL also runs this for contexts whose slot was never filled; the pointer is then null
    // and the delete does nothing.
    delete static_cast<CertificateContext*>(pointer);
}

// OpenSSL's registry of extra-data slots is process-wide; the slot is claimed once.
int certificateContextIndex()
{
    static const int index
        = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, freeCertificateContext);
    return index;
}

// Called by OpenSSL only when the server sends a CertificateRequest.
int offerClientCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key)
{
    const auto* context
        = static_cast<CertificateContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), certificateContextIndex()));
    if (context == nullptr)
        return 0;
    // Noted before the lookup, so a request that finds no credential still counts as asked.
    if (context->exchange)
        context->exchange->asked = true;
    const auto credential
        = context->provider ? context->provider->credential(context->host, context->port) : std::nullopt;
    if (!credential)
        return 0;
    if (context->exchange)
        context->exchange->offered = credential->name;
    if (!credential->chain.empty()) {
        STACK_OF(X509)* chain = sk_X509_new_null();
        for (const auto& member : credential->chain)
            sk_X509_push(chain, member.get());
        SSL_use_cert_and_key(ssl, credential->certificate.get(), credential->key.get(), chain, 1);
        // Frees only the stack: SSL_use_cert_and_key took its own references to the chain's
        // certificates, and the credential still holds its own.
        sk_X509_free(chain);
    }
    // OpenSSL releases the certificate and key it gets from this callback, so each needs a
    // reference of its own; otherwise the provider's kept credential would lose one.
    X509_up_ref(credential->certificate.get());
    EVP_PKEY_up_ref(credential->key.get());
    *certificate = credential->certificate.get();
    *key = credential->key.get();
    return 1;
}

}  // namespace

void offerClientCertificates(SSL_CTX* context, std::shared_ptr<ClientCertificateProvider> provider, std::string host,
    std::optional<int> port, std::shared_ptr<ClientCertificateExchange> exchange)
{
    // An exchange without a provider still installs the callback, which then only notes that the
    // server asked.
    if (!provider && !exchange)
        return;
    auto* data = new CertificateContext { std::move(provider), std::move(host), port, std::move(exchange) };
    SSL_CTX_set_ex_data(context, certificateContextIndex(), data);
    SSL_CTX_set_client_cert_cb(context, offerClientCertificate);
}

}  // namespace vellumbry
