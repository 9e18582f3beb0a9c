#pragma once

#include "Settings.h"

#include "transport/CertificateVault.h"
#include "transport/ClientCertificate.h"
#include "transport/ClientCertificateProvider.h"

#include <QJsonArray>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace vellumbry::app {

// The client certificates the user manages, kept in the user default "clientCertificates";
// their files and passphrases live in the vault. Main thread only; the provider it feeds is
// read by transfer threads under the provider's own lock.
class CertificateSettings : public QObject {
    Q_OBJECT
public:
    // Reads the stored list. An element that does not read is left out of the list but kept in
    // the stored value, so one bad entry never costs the others.
    CertificateSettings(Settings& settings, std::shared_ptr<CertificateVault> vault, QObject* parent = nullptr);

    const std::vector<ClientCertificate>& list() const { return list_; }
    void setList(std::vector<ClientCertificate> list);
    CertificateVault& vault() { return *vault_; }
    const std::shared_ptr<ClientCertificateProvider>& provider() const { return provider_; }

    // Hands the list to the provider and writes the stored form.
    void save();
    void remove(const UUID& id);
    void setHosts(std::vector<std::string> hosts, const UUID& id);
    void setEnabled(bool enabled, const UUID& id);

signals:
    void listChanged();

private:
    Settings& settings_;
    std::shared_ptr<CertificateVault> vault_;
    std::vector<ClientCertificate> list_;
    QJsonArray unreadable_;
    std::shared_ptr<ClientCertificateProvider> provider_;
};

}  // namespace vellumbry::app
