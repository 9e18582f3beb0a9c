#pragma once

#include "base/UUID.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// Where the secret part of each client certificate lives, keyed by the certificate's id: the
// bytes of its PKCS #12 file and the passphrase that opens it.
class CertificateVault {
public:
    struct Item {
        std::string p12;
        std::string passphrase;
        friend bool operator==(const Item&, const Item&) = default;
    };

    virtual ~CertificateVault() = default;
    // Replaces whatever was stored under the id. Throws PKCS12::ImportError::failed when the
    // storage refuses.
    virtual void store(std::string_view p12, std::string_view passphrase, const UUID& id) = 0;
    // Nothing when the id has no item or the item can't be read; never throws.
    virtual std::optional<Item> read(const UUID& id) const = 0;
    // Deleting a missing item is no error; never throws.
    virtual void remove(const UUID& id) = 0;
};

// The vault in the desktop keyring (Secret Service): one item per certificate with the
// attributes "service" and "account" (the id's upper-case text), labelled "Vellumbry client
// certificate", holding {"p12": Base64 bytes, "passphrase": text} as JSON. Nothing is ever
// written anywhere else. Holds no mutable state; libsecret may be called from any thread.
class KeyringCertificateVault final : public CertificateVault {
public:
    static constexpr const char* defaultService = "com.tarnquil.Vellumbry.client-certificates";

    explicit KeyringCertificateVault(std::string service = defaultService);

    void store(std::string_view p12, std::string_view passphrase, const UUID& id) override;
    std::optional<Item> read(const UUID& id) const override;
    void remove(const UUID& id) override;

    // The JSON text of an item and back; nothing for text that is not a valid item.
    static std::string itemText(const Item& item);
    static std::optional<Item> item(std::string_view text);

private:
    std::string service_;
};

// A vault in memory, for tests.
class MemoryCertificateVault final : public CertificateVault {
public:
    void store(std::string_view p12, std::string_view passphrase, const UUID& id) override;
    std::optional<Item> read(const UUID& id) const override;
    void remove(const UUID& id) override;

private:
    mutable std::mutex mutex_;  // guards items_
    std::map<UUID, Item> items_;
};

}  // namespace vellumbry
