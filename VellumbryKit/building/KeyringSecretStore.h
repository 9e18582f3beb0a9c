#pragma once

#include "building/SecretStore.h"

namespace vellumbry {

// Secrets in the desktop keyring through the Secret Service API (libsecret): one item per
// secret, with the attributes "service" (this store's service name) and "account" (the scope,
// U+001F and the name), labelled "Vellumbry: " and the name. There is no other place a secret
// goes: without a reachable Secret Service every operation throws SecretStoreError.
// Holds no mutable state; libsecret's calls may come from any thread.
class KeyringSecretStore final : public SecretStore {
public:
    static constexpr const char* defaultService = "com.tarnquil.Vellumbry.secrets";

    explicit KeyringSecretStore(std::string service = defaultService);

    const std::string& service() const { return service_; }

    std::optional<std::string> get(const std::string& name, const std::string& scope) const override;
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override;
    std::vector<std::string> names(const std::string& scope) const override;

private:
    std::string service_;
};

}  // namespace vellumbry
