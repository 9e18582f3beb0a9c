#pragma once

#include "building/SecretScrubber.h"
#include "building/SecretStore.h"

#include <map>
#include <optional>
#include <string>

namespace vellumbry::app {

// A save puts its secrets in the keyring before it writes its file, so that the file never names
// a value that is not stored. When the file then cannot be written, this puts back what the
// keyring held before, and the failed save changes nothing. Main thread, like the saves.
class KeyringUndo {
public:
    // What `earlier` (the scope's values as read before the save) holds under each name the save
    // is about to store.
    KeyringUndo(std::string scope, const SecretScrubber::Values& pairs, const SecretStore::Values& earlier);

    // Gives every name the report stored its earlier value back, or removes it when it had none.
    // The keyring's sentence when it refused; the other names are put back all the same.
    std::optional<std::string> restore(SecretStore& store, const SecretScrubber::CommitReport& report) const;

private:
    std::string scope_;
    std::map<std::string, std::optional<std::string>> earlier_;
};

} // namespace vellumbry::app
