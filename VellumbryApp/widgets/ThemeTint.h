#pragma once

#include "widgets/ThemeColor.h"

#include <functional>
#include <string_view>

class QAbstractButton;
class QLabel;
class QPalette;
class QWidget;

namespace vellumbry::app {

// Runs `apply` now, and again whenever the palette around the widget changes (a switch between
// light and dark, a new parent). One follower per `role` and widget: following again under the
// same role replaces the earlier one. `apply` gets the palette the widget sits in.
void followPalette(QWidget* widget, std::string_view role, std::function<void(const QPalette&)> apply);

// Draws a widget's text (labels, buttons, fields) in a theme colour, resolved against the palette
// around it and again whenever it changes.
void tintText(QWidget* widget, ThemeColor color);

// Gives a button, or a label, a symbol drawn in a theme colour, following the palette.
void setSymbol(QAbstractButton* button, std::string_view symbol, ThemeColor color = ThemeColor::text());
void setSymbol(QLabel* label, std::string_view symbol, int size, ThemeColor color = ThemeColor::text());

} // namespace vellumbry::app
