#pragma once

#include <QString>

#include <string_view>

class QAbstractButton;
class QFont;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vellumbry::app {

// The small pieces the editors of requests, folders and collections are built of, so that every tab
// looks alike.

// The font of captions and notes, a step smaller than the body's.
QFont calloutFont();
// A heading inside a tab ("Before Request", "Assertions"): the body font, semibold, announced as
// a heading.
QLabel* headingLabel(const QString& text, QWidget* parent);
// A sentence in the dimmed text colour, wrapped; `callout` makes it the caption size.
QLabel* secondaryLabel(const QString& text, QWidget* parent, bool callout = false);
// A thin line across (or down) a layout.
QWidget* dividerLine(QWidget* parent, bool vertical = false);

// A button without a bezel: a symbol, and a title beside it when one is given. Where the icon
// theme lacks the symbol, an untitled button shows `fallback` instead, so it never looks empty.
QToolButton* borderlessButton(
    std::string_view symbol, const QString& title, QWidget* parent, const QString& fallback = {});
// A button that stands out (Send, Connect): filled with the accent colour, or red for one that
// ends something. Follows the palette.
void setProminent(QPushButton* button, bool prominent, bool destructive = false);

// Makes everything under `root` read-only the way a person expects of a file they may only read:
// text can still be selected and copied, nothing can be typed, switched or pressed.
void lockForReading(QWidget* root);

} // namespace vellumbry::app
