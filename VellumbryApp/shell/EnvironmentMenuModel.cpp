/*
 * Builds the environment menu's contents from the workspace's environments and its stored id: it
 * first looks for the chosen environment, then fills the label, the colour and the choices.
 */
#include "EnvironmentMenuModel.h"

#include "Workspace.h"

namespace vellumbry::app {

EnvironmentMenuModel environmentMenuModel(const Workspace& workspace)
{
    const auto& environments = workspace.collection().environments;
    const auto& chosenID = workspace.environmentID();
    const APIEnvironment* current = nullptr;
    for (const APIEnvironment& environment : environments) {
        if (chosenID && environment.id == *chosenID) {
            current = &environment;
            break;
        }
    }
    EnvironmentMenuModel menu;
    // No stored id and an id that matches nothing both leave `current` null and show the same
    // label; only the check marks tell the two apart.
    menu.label = current ? current->name : "No Environment";
    menu.accessibleName = "Environment: " + (current ? current->name : std::string("none"));
    if (current) {
        menu.color = current->color;
        menu.fallbackDot = EnvironmentMenuModel::Dot::accent;
    }
    // A stored id that names no environment checks nothing, not even "No Environment".
    menu.choices.push_back({ std::nullopt, "No Environment", !chosenID.has_value() });
    for (const APIEnvironment& environment : environments)
        menu.choices.push_back({ environment.id, environment.name, chosenID && environment.id == *chosenID });
    return menu;
}

} // namespace vellumbry::app
