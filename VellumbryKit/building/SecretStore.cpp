#include "building/SecretStore.h"

namespace vellumbry {

SecretStoreError::SecretStoreError(Kind kind, std::string message, std::string detail)
    : std::runtime_error(std::move(message))
    , kind_(kind)
    , detail_(std::move(detail))
{
}

SecretStore::Values SecretStore::values(const std::string& scope) const
{
    Values values;
    for (const std::string& name : names(scope)) {
        if (auto value = get(name, scope))
            values.emplace(name, std::move(*value));
    }
    return values;
}

void SecretStore::move(const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    for (const auto& [name, value] : values(from)) {
        set(value, name, to);
        set(std::nullopt, name, from);
    }
}

void SecretStore::copy(const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    for (const auto& [name, value] : values(from))
        set(value, name, to);
}

}  // namespace vellumbry
