/*
 * Loads the client certificates from the settings, applies changes to them and stores them again.
 * Each change is made on a copy of the list, goes through setList, which signals it, and then
 * through save, which updates the provider and the stored value.
 */
#include "ClientCertificates.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vellumbry::app {

namespace {

    // A JSON document holds an array or an object at its top, so the value is wrapped in an array;
    // the constructor takes element 0 back out.
    std::string jsonText(const QJsonValue& value)
    {
        return QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).toStdString();
    }

}  // namespace

CertificateSettings::CertificateSettings(Settings& settings, std::shared_ptr<CertificateVault> vault, QObject* parent)
    : QObject(parent), settings_(settings), vault_(std::move(vault))
{
    for (const QJsonValue& element : settings_.value("clientCertificates").toArray()) {
        try {
            const Tree wrapped = Tree::parseJSON(jsonText(element));
            list_.push_back(ClientCertificate::fromTree(wrapped.arrayValue()->at(0)));
        } catch (const std::exception&) {
            unreadable_.append(element);
        }
    }
    // The provider starts with the list as read. Later changes reach it only through save, not
    // through setList alone.
    provider_ = std::make_shared<ClientCertificateProvider>(list_, vault_);
}

void CertificateSettings::setList(std::vector<ClientCertificate> list)
{
    // An equal list emits no signal.
    if (list == list_)
        return;
    list_ = std::move(list);
    emit listChanged();
}

void CertificateSettings::save()
{
    provider_->setCertificates(list_);
    QJsonArray stored;
    for (const ClientCertificate& certificate : list_) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(certificate.toTree().jsonString()));
        stored.append(document.object());
    }
    // Unreadable elements are written back as they came, after the readable ones.
    for (const QJsonValue& element : unreadable_)
        stored.append(element);
    settings_.set("clientCertificates", stored);
}

void CertificateSettings::remove(const UUID& id)
{
    vault_->remove(id);
    std::vector<ClientCertificate> kept = list_;
    std::erase_if(kept, [&](const ClientCertificate& certificate) { return certificate.id == id; });
    setList(std::move(kept));
    save();
}

void CertificateSettings::setHosts(std::vector<std::string> hosts, const UUID& id)
{
    std::vector<ClientCertificate> changed = list_;
    const auto found = std::find_if(changed.begin(), changed.end(), [&](const auto& certificate) { return certificate.id == id; });
    // An id not in the list changes nothing, and nothing is signalled or saved.
    if (found == changed.end())
        return;
    found->hosts = std::move(hosts);
    setList(std::move(changed));
    save();
}

void CertificateSettings::setEnabled(bool enabled, const UUID& id)
{
    std::vector<ClientCertificate> changed = list_;
    const auto found = std::find_if(changed.begin(), changed.end(), [&](const auto& certificate) { return certificate.id == id; });
    if (found == changed.end())
        return;
    found->enabled = enabled;
    setList(std::move(changed));
    save();
}

}  // namespace vellumbry::app
