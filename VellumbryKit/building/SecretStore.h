#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumbry {

// A secret could not be read, stored or deleted; what() is the sentence shown to the user.
// A store never answers "missing" or "done" when it could not reach its storage.
class SecretStoreError : public std::runtime_error {
public:
    enum class Kind {
        unavailable,  // no Secret Service answers on the session bus
        locked,  // the keyring is locked and could not be unlocked
        failed,  // the service refused or failed the operation
    };

    SecretStoreError(Kind kind, std::string message, std::string detail = {});

    Kind kind() const { return kind_; }
    // The underlying service's own words, for a details line; may be empty.
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// Secret texts stored under a name inside a scope: a collection's scope, or an environment's
// scope within it. Every operation throws SecretStoreError when the storage can't be reached.
class SecretStore {
public:
    using Values = std::map<std::string, std::string>;

    virtual ~SecretStore() = default;

    // The stored text, or none when nothing (or no valid UTF-8) is stored under the name.
    virtual std::optional<std::string> get(const std::string& name, const std::string& scope) const = 0;
    // Stores the value, or deletes it when the value is none (deleting a missing value is no error).
    virtual void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) = 0;
    // The names stored in the scope itself (not in scopes within it), sorted ascending.
    virtual std::vector<std::string> names(const std::string& scope) const = 0;

    Values values(const std::string& scope) const;
    // Each value is stored in the new scope before it is deleted from the old one, so a failure
    // part-way leaves every value in at least one of the two scopes.
    void move(const std::string& from, const std::string& to);
    void copy(const std::string& from, const std::string& to);
};

}  // namespace vellumbry
