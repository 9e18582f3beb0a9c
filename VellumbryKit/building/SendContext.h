#pragma once

#include "building/DynamicValues.h"
#include "building/Interpolator.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellumbry {

// What building a request needs besides the request: the values behind its references, the
// collection folder its relative file paths are taken from, and the files the user picked.
struct SendContext {
    using Values = VariableScope::Layer;

    // The selected environment's values, secrets and overrides applied (fourth layer).
    Values environment;
    // Carried for the send pipeline; building never reads it.
    std::string environmentName;
    // Values that scripts set while the app runs (first layer).
    Values runtime;
    // The collection scope's stored secrets (last layer).
    Values secrets;
    // The chosen environment's secret variables with the values the keyring gave them; they are
    // part of `environment` too.
    Values environmentSecrets;
    // The collection folder: relative file paths are read only from inside it.
    std::optional<std::filesystem::path> root;
    // Seconds; used when the request's own time-out is 0 or less.
    double defaultTimeout = 60;
    DynamicValues dynamic = DynamicValues::live();
    // Files the user chose in a file dialog for this request; an absolute or "~/" path in a body
    // is read only when it names one of these.
    std::set<std::filesystem::path> pickedFiles;

    // Every non-empty value this send takes from the keyring: the collection's secrets and the
    // environment's.
    std::vector<std::string> keyringValues() const;
};

}  // namespace vellumbry
