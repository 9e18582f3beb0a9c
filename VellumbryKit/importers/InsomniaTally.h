#pragma once

#include "model/Scripts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::Insomnia {

// What one import met that did not come across, counted while the readers walk the file and
// turned into the user's notes at the end. One tally per import, lent to every step.
struct Tally {
    std::int64_t templateTagCount = 0; // template tags left as text in values
    std::int64_t scriptCount = 0; // non-blank scripts that came across
    std::int64_t grpcCount = 0; // gRPC requests skipped
    std::int64_t unitTestCount = 0; // Insomnia unit tests skipped
    std::int64_t cookieCount = 0; // cookie-jar cookies not imported
    bool hasDesignDocument = false;
    std::int64_t mockServerCount = 0;
    // Variables whose values live in Insomnia's vault and are not in the file, in the order met.
    std::vector<std::string> vaultSecretNames;
    // Notes written while converting, in the order written.
    std::vector<std::string> notes;

    // `notes`, then one note per count that is not zero, in a fixed order.
    std::vector<std::string> allNotes() const;

    friend bool operator==(const Tally&, const Tally&) = default;
};

// The script rule of every request and folder: a text that holds more than white space and line
// breaks is kept as written and counted; a missing or blank one becomes the empty script.
// Imported scripts are only text: whether they may run is the user's decision when the
// collection is opened, never the import's.
Scripts scripts(
    const std::optional<std::string>& preRequest, const std::optional<std::string>& afterResponse, Tally& tally);

} // namespace vellumbry::Insomnia
