#pragma once

#include "building/SecretStore.h"

#include <mutex>

namespace vellumbry {

// Secrets kept in memory for as long as the store lives: for tests and previews.
class MemorySecretStore final : public SecretStore {
public:
    using Storage = std::map<std::string, Values>;  // scope → name → value

    explicit MemorySecretStore(Storage initial = {});

    std::optional<std::string> get(const std::string& name, const std::string& scope) const override;
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override;
    std::vector<std::string> names(const std::string& scope) const override;

private:
    // Guards storage_: every operation holds it for its whole duration.
    mutable std::mutex lock_;
    Storage storage_;
};

}  // namespace vellumbry
