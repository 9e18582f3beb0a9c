#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellumbry::app {

// The modal presentations of the main window, in the order they take turns.
enum class Presentation { sheet, alert, scripts, launch, import };

// The one presentation on screen, or waiting for its turn: which one, and the identity of what
// it presents (a new value with another identity replaces it).
struct ShownPresentation {
    Presentation kind;
    std::string identity;
    friend bool operator==(const ShownPresentation&, const ShownPresentation&) = default;
};

// The identity of each presentation the app state holds now; none when it holds none.
struct PendingPresentations {
    std::optional<std::string> sheet;
    std::optional<std::string> alert;
    std::optional<std::string> scripts;
    std::optional<std::string> launch;
    std::optional<std::string> import;
};

// One at a time: the shown presentation stays while the state still holds it unchanged;
// otherwise the first one held, in the order sheet, alert, scripts, launch, import.
std::optional<ShownPresentation> nextPresentation(
    const PendingPresentations& pending, const std::optional<ShownPresentation>& shown);

} // namespace vellumbry::app
