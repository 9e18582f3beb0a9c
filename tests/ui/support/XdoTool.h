#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vellumbry::app::testing {

// Real input through the X server, as a person gives it: xdotool sends key presses and pointer
// moves and clicks to the display the tests run on (scripts/with-xvfb.sh makes one). Each call
// returns once xdotool is done, with the event loop running meanwhile so the app takes the
// events as they come; a failure of xdotool fails the calling test.
namespace XdoTool {

// Whether real input can be sent: an X display, the xcb platform and xdotool on the PATH.
bool available();

// Key presses by xdotool's names, one combination per argument: "ctrl+a", "Return", "shift+Tab".
// With a window, the keys go to that window (its X id) instead of the focused one.
void key(const QStringList& keys, std::optional<QWidget*> window = std::nullopt);

// Types a text key by key, `delayMs` apart, into the focused window or the given one.
void type(const QString& text, int delayMs = 12, std::optional<QWidget*> window = std::nullopt);

// Moves the pointer to a point on the screen.
void moveTo(QPoint global);

// Moves the pointer onto a widget (its centre, or a point in it) and clicks a mouse button there
// (1 left, 2 middle, 3 right).
void click(QWidget* widget, std::optional<QPoint> at = std::nullopt, int button = 1);

// Runs xdotool with these arguments; the output it wrote, trimmed.
QString run(const QStringList& arguments);

} // namespace XdoTool

} // namespace vellumbry::app::testing
