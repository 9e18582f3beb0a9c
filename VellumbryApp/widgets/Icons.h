#pragma once

#include "widgets/ThemeColor.h"

#include <QIcon>

#include <optional>
#include <string_view>

namespace vellumbry::app {

// The windows name their icons by symbol names of the designs ("eye.slash", "plus",
// "exclamationmark.triangle.fill"). Each maps to a freedesktop icon name that the user's icon
// theme provides; a few symbols the widgets cannot do without also come bundled with the app.

// The freedesktop name standing for a symbol; none for a symbol the app does not use.
std::optional<std::string_view> freedesktopIconName(std::string_view symbol);

// The bundled fallback of a symbol (a resource path), when there is one.
std::optional<QString> bundledIconPath(std::string_view symbol);

// The icon of a symbol: the app's own where it bundles one, else the theme's, else an empty icon.
QIcon symbolIcon(std::string_view symbol);

// The icon of a symbol drawn in one colour, as symbols are drawn beside text (the theme's
// symbolic variant where it has one).
QIcon symbolIcon(std::string_view symbol, const QColor& color);

// Where no desktop names an icon theme (a bare X session, Xvfb), Qt looks only in "hicolor",
// which holds almost no action icons: this names the first complete theme installed (Adwaita,
// Breeze, GNOME) as the theme, over hicolor as every theme is. Looked in first, it has the
// window's icons without a read of hicolor's index, the largest of all. For the program's
// start, before the first window; it changes nothing where the desktop chose a theme.
void chooseFallbackIconTheme();

// A symbol in a theme colour resolved against a palette.
QIcon symbolIcon(std::string_view symbol, ThemeColor color, const QPalette& palette);

} // namespace vellumbry::app
