/*
 * Picks the certificate for a server, opens its stored file and remembers the credential under the
 * certificate's id. One mutex guards both the list and the opened credentials, and a lookup holds
 * it from the choice to the insertion. The vault is fixed at construction and may be null, in
 * which case nothing new is opened.
 */
#include "transport/ClientCertificateProvider.h"

#include "transport/PKCS12.h"

#include <algorithm>

namespace vellumbry {

ClientCertificateProvider::ClientCertificateProvider(
    std::vector<ClientCertificate> certificates, std::shared_ptr<CertificateVault> vault)
    : certificates_(std::move(certificates))
    , vault_(std::move(vault))
{
}

void ClientCertificateProvider::setCertificates(std::vector<ClientCertificate> certificates)
{
    const std::lock_guard lock(mutex_);
    certificates_ = std::move(certificates);
    // Runs after the assignment because it checks the opened ids against the new list.
    std::erase_if(opened_, [&](const auto& entry) {
        return std::none_of(certificates_.begin(), certificates_.end(),
            [&](const ClientCertificate& certificate) { return certificate.id == entry.first; });
    });
}

std::optional<ClientCredential> ClientCertificateProvider::credential(std::string_view host, std::optional<int> port)
{
    if (port && *port < 1)
        port.reset();
    const std::lock_guard lock(mutex_);
    const auto chosen = HostPattern::bestCertificate(host, port, certificates_);
    if (!chosen)
        return std::nullopt;
    // Returns a copy whose shared pointers keep the key and certificates alive, even if
    // setCertificates drops this entry during the handshake.
    if (const auto found = opened_.find(chosen->id); found != opened_.end())
        return found->second;
    if (!vault_)
        return std::nullopt;
    const auto item = vault_->read(chosen->id);
    if (!item)
        return std::nullopt;
    try {
        auto contents = PKCS12::open(item->p12, item->passphrase);
        ClientCredential credential { std::move(contents.key), std::move(contents.certificate),
            std::move(contents.chain), chosen->name };
        opened_.emplace(chosen->id, credential);
        return credential;
    } catch (const PKCS12::ImportError&) {
        // The file no longer opens with its passphrase: the handshake goes on without a
        // certificate, and the server decides.
        return std::nullopt;
    }
}

}  // namespace vellumbry
