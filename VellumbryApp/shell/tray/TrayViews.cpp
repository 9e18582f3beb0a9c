/*
 * Hooks the tray into the app through the view registry: a launch hook creates and applies it, and
 * a settings section controls it. Both closures share one Tray through a shared_ptr, so it lives
 * as long as either of them does.
 */
#include "TrayViews.h"

#include "MenuBarExtra.h"
#include "MenuBarSettingsSection.h"

#include "shell/MainWindow.h"

#include "AppModel.h"
#include "widgets/ViewRegistry.h"

#include <memory>

namespace vellumbry::app {

namespace {

// The tray of the running app: made once the main window stands, kept as long as the views.
struct Tray {
    std::unique_ptr<MenuBarExtra> extra;
};

} // namespace

void registerTrayViews(ViewRegistry& views)
{
    auto tray = std::make_shared<Tray>();
    views.launchHooks.push_back([tray](const ViewContext& context, QWidget* mainWindow) {
        // A further launch call leaves the existing tray alone, so there is one icon at most.
        if (tray->extra)
            return;
        tray->extra = std::make_unique<MenuBarExtra>(context.model, qobject_cast<MainWindow*>(mainWindow));
        tray->extra->apply();
    });
    views.settingsSections.emplace_back(
        QStringLiteral("System Tray"), [tray](const ViewContext& context, QWidget* parent) -> QWidget* {
            MenuBarSettingsSection::Environment environment {
                [] { return MenuBarExtra::trayAvailable(); },
                [tray] {
                    // The tray is empty until the launch hook has run; a change made before that
                    // is only stored, and the hook's own apply() comes later.
                    if (tray->extra)
                        tray->extra->apply();
                },
                [tray]() -> std::optional<QString> {
                    return tray->extra ? tray->extra->hotKeyProblem() : std::nullopt;
                },
            };
            return new MenuBarSettingsSection(context.model.settings(), std::move(environment), parent);
        });
}

} // namespace vellumbry::app
