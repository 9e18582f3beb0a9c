#pragma once

#include <QPalette>

namespace vellumbry::app::testing {

// Complete light and dark palettes, so a test can show a widget in either appearance whatever
// the style of the machine: set one on the application, or on one window.
QPalette lightPalette();
QPalette darkPalette();

} // namespace vellumbry::app::testing
