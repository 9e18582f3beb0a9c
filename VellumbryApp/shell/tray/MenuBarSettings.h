#pragma once

#include <QString>

namespace vellumbry::app {

class Settings;

// The two settings of the tray: "showInMenuBar" (the icon is shown; false when absent) and
// "menuBarShortcut" (the global hot key is on while the icon is; true when absent). A value of
// another type counts as absent.
bool showInMenuBar(const Settings& settings);
bool menuBarShortcutEnabled(const Settings& settings);

// Whether the hot key should be held now: both settings on.
bool wantsMenuBarHotKey(const Settings& settings);

// The hot key as this desktop writes it.
inline QString hotKeyText()
{
    return QStringLiteral("Ctrl+Alt+Super+Return");
}

} // namespace vellumbry::app
