#pragma once

#include "widgets/ThemeColor.h"

class QWidget;

namespace vellumbry::app {

// Draws a widget's text (labels, buttons, fields) in a theme colour, resolved against the palette
// around it, and resolves it again whenever the application's palette changes, so a label tinted
// once follows a switch between light and dark. Tinting again replaces the colour.
void tintText(QWidget* widget, ThemeColor color);

} // namespace vellumbry::app
