/*
 * Stores, reads and deletes PKCS #12 files with their passphrases, either through libsecret or in
 * a map behind a mutex. On the keyring path an item becomes JSON text on its way in and is parsed
 * again on its way out. Storing, looking up and clearing must all pass the same service and
 * account attributes, or an item saved by one is not found by the others. A refused store throws,
 * while a failed read looks the same as a missing item.
 */
#include "transport/CertificateVault.h"

#include "base/Base64.h"
#include "model/Tree.h"
#include "transport/PKCS12.h"
#include "transport/TextCoding.h"

#include <libsecret/secret.h>

#include <memory>

namespace vellumbry {

namespace {

const SecretSchema* certificateSchema()
{
    // Static, so the returned pointer stays valid for the whole run. With the flag set, libsecret
    // matches items by their attributes alone and ignores the schema name.
    static const SecretSchema schema = {
        "com.tarnquil.Vellumbry.ClientCertificate",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// A unique_ptr doesn't call its deleter for null, so a call that set no error frees nothing.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

KeyringCertificateVault::KeyringCertificateVault(std::string service)
    : service_(std::move(service))
{
}

std::string KeyringCertificateVault::itemText(const Item& item)
{
    // The file's bytes are binary, which a JSON string can't carry as they are, hence the Base64.
    return Tree::object({
                            { "p12", Tree::string(base64Encode(item.p12)) },
                            { "passphrase", Tree::string(item.passphrase) },
                        })
        .jsonString();
}

std::optional<CertificateVault::Item> KeyringCertificateVault::item(std::string_view text)
{
    try {
        const Tree tree = Tree::parseJSON(text);
        const auto* p12 = tree["p12"];
        const auto* passphrase = tree["passphrase"];
        if (p12 == nullptr || passphrase == nullptr || !p12->stringValue() || !passphrase->stringValue())
            return std::nullopt;
        auto bytes = textcoding::base64Decode(*p12->stringValue());
        if (!bytes)
            return std::nullopt;
        return Item { std::move(*bytes), *passphrase->stringValue() };
    } catch (const ParseError&) {
        return std::nullopt;  // an item someone else changed is as good as missing
    }
}

void KeyringCertificateVault::store(std::string_view p12, std::string_view passphrase, const UUID& id)
{
    const auto text = itemText(Item { std::string(p12), std::string(passphrase) });
    const auto account = id.text();
    GError* raw = nullptr;
    // Storing under the same attributes replaces the earlier item, so one id has one item.
    secret_password_store_sync(certificateSchema(), SECRET_COLLECTION_DEFAULT, "Vellumbry client certificate",
        text.c_str(), nullptr, &raw, "service", service_.c_str(), "account", account.c_str(), nullptr);
    const std::unique_ptr<GError, ErrorFree> error(raw);
    // An error with code 0 could be read as success, so it is reported as -1.
    if (error)
        throw PKCS12::ImportError::failed(error->code == 0 ? -1 : error->code);
}

std::optional<CertificateVault::Item> KeyringCertificateVault::read(const UUID& id) const
{
    const auto account = id.text();
    GError* raw = nullptr;
    gchar* secret = secret_password_lookup_sync(
        certificateSchema(), nullptr, &raw, "service", service_.c_str(), "account", account.c_str(), nullptr);
    const std::unique_ptr<GError, ErrorFree> error(raw);
    // A null secret without an error means that no item matched.
    if (error || secret == nullptr)
        return std::nullopt;
    const std::string text(secret);
    // libsecret owns this buffer's allocation, so the text is copied first and the buffer then
    // goes back through libsecret's own function.
    secret_password_free(secret);
    return item(text);
}

void KeyringCertificateVault::remove(const UUID& id)
{
    const auto account = id.text();
    GError* raw = nullptr;
    secret_password_clear_sync(
        certificateSchema(), nullptr, &raw, "service", service_.c_str(), "account", account.c_str(), nullptr);
    // Takes the error over just to free it; a keyring failure is dropped here without a word to
    // the caller.
    const std::unique_ptr<GError, ErrorFree> error(raw);
}

void MemoryCertificateVault::store(std::string_view p12, std::string_view passphrase, const UUID& id)
{
    const std::lock_guard lock(mutex_);
    items_[id] = Item { std::string(p12), std::string(passphrase) };
}

std::optional<CertificateVault::Item> MemoryCertificateVault::read(const UUID& id) const
{
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(id);
    if (found == items_.end())
        return std::nullopt;
    // The copy is made while the lock is still held, so a later store or remove can't change what
    // the caller got.
    return found->second;
}

void MemoryCertificateVault::remove(const UUID& id)
{
    const std::lock_guard lock(mutex_);
    items_.erase(id);
}

}  // namespace vellumbry
