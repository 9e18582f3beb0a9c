/*
 * Answers the tray's setting questions from stored booleans, so the settings section and the
 * hot-key decision work from the same defaults.
 */
#include "MenuBarSettings.h"

#include "Settings.h"

namespace vellumbry::app {

bool showInMenuBar(const Settings& settings)
{
    return settings.boolValue(QStringLiteral("showInMenuBar"), false);
}

bool menuBarShortcutEnabled(const Settings& settings)
{
    return settings.boolValue(QStringLiteral("menuBarShortcut"), true);
}

bool wantsMenuBarHotKey(const Settings& settings)
{
    return showInMenuBar(settings) && menuBarShortcutEnabled(settings);
}

} // namespace vellumbry::app
