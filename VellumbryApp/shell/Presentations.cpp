/*
 * Depends on its two arguments alone and keeps no state, so it can be asked again after any
 * change.
 */
#include "Presentations.h"

#include <array>
#include <utility>

namespace vellumbry::app {

std::optional<ShownPresentation> nextPresentation(
    const PendingPresentations& pending, const std::optional<ShownPresentation>& shown)
{
    const std::array<std::pair<Presentation, const std::optional<std::string>*>, 5> inOrder { {
        { Presentation::sheet, &pending.sheet },
        { Presentation::alert, &pending.alert },
        { Presentation::scripts, &pending.scripts },
        { Presentation::launch, &pending.launch },
        { Presentation::import, &pending.import },
    } };
    // Without this pass, a sheet arriving while an alert is open would displace the alert. An
    // alert whose identity changed matches nothing and falls through to the second pass.
    if (shown) {
        for (const auto& [kind, identity] : inOrder) {
            if (kind == shown->kind && *identity == shown->identity)
                return shown;
        }
    }
    for (const auto& [kind, identity] : inOrder) {
        if (*identity)
            return ShownPresentation { kind, **identity };
    }
    return std::nullopt;
}

} // namespace vellumbry::app
