/*
 * Snapshots the keyring values that a save will replace, then writes them back for the names the
 * save's report lists as stored.
 */
#include "KeyringUndo.h"

namespace vellumbry::app {

KeyringUndo::KeyringUndo(std::string scope, const SecretScrubber::Values& pairs, const SecretStore::Values& earlier)
    : scope_(std::move(scope))
{
    for (const auto& [name, value] : pairs) {
        // An empty optional records that the name had no value; handed to the store later, it
        // removes the new one.
        const auto found = earlier.find(name);
        earlier_[name] = found == earlier.end() ? std::nullopt : std::optional(found->second);
    }
}

std::optional<std::string> KeyringUndo::restore(SecretStore& store, const SecretScrubber::CommitReport& report) const
{
    std::optional<std::string> refusal;
    for (const std::string& name : report.stored) {
        const auto earlier = earlier_.find(name);
        if (earlier == earlier_.end())
            continue;
        try {
            store.set(earlier->second, name, scope_);
        } catch (const SecretStoreError& error) {
            // Only the first refusal is kept.
            if (!refusal)
                refusal = error.what();
        }
    }
    return refusal;
}

} // namespace vellumbry::app
