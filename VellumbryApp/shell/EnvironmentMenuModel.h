#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

class Workspace;

// What the environment menu of one open collection shows: the chosen environment and the
// choices, with the check marks where they belong.
struct EnvironmentMenuModel {
    struct Choice {
        std::optional<std::string> id; // none: "No Environment"
        std::string title;
        bool checked = false;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    enum class Dot { own, accent, secondary };

    std::string label;
    std::string accessibleName;
    // The chosen environment's own colour text; the dot falls back as `dot` says when it names
    // no colour.
    std::optional<std::string> color;
    Dot fallbackDot = Dot::secondary;
    // "No Environment" first, then one choice per environment in the collection's order.
    std::vector<Choice> choices;

    friend bool operator==(const EnvironmentMenuModel&, const EnvironmentMenuModel&) = default;
};

EnvironmentMenuModel environmentMenuModel(const Workspace& workspace);

} // namespace vellumbry::app
