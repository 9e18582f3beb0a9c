/*
 * Keeps secrets in a map from scope to named values, with one lock held through each operation so
 * that threads can share a store.
 */
#include "building/MemorySecretStore.h"

namespace vellumbry {

MemorySecretStore::MemorySecretStore(Storage initial)
    : storage_(std::move(initial))
{
}

std::optional<std::string> MemorySecretStore::get(const std::string& name, const std::string& scope) const
{
    const std::lock_guard guard(lock_);
    const auto values = storage_.find(scope);
    if (values == storage_.end())
        return std::nullopt;
    const auto value = values->second.find(name);
    if (value == values->second.end())
        return std::nullopt;
    // Returned as a copy, which stays valid after the lock is released and the entry changes.
    return value->second;
}

void MemorySecretStore::set(const std::optional<std::string>& value, const std::string& name, const std::string& scope)
{
    const std::lock_guard guard(lock_);
    // Creates the scope if it is new, even when the call only removes a name; names() gives an
    // empty list either way.
    Values& values = storage_[scope];
    if (value)
        values[name] = *value;
    else
        values.erase(name);
}

std::vector<std::string> MemorySecretStore::names(const std::string& scope) const
{
    const std::lock_guard guard(lock_);
    std::vector<std::string> names;
    if (const auto values = storage_.find(scope); values != storage_.end()) {
        for (const auto& entry : values->second)
            names.push_back(entry.first);
    }
    return names;
}

}  // namespace vellumbry
