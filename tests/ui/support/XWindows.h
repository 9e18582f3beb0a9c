#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

// The windows of other programs on the test's display (the real app's main window, its panels),
// as a person reaches them: found by name, given the keyboard focus, photographed. Key presses
// then go to them through XdoTool.
namespace XWindows {

// The X ids `xdotool search` prints for these options, in its order; none found is no failure.
std::vector<std::string> search(const QStringList& options);

// Gives the window the keyboard focus and waits until it has it (there is no window manager to
// do it). A failure fails the calling test.
void focus(const std::string& window);

// What the display shows of the window now.
QImage grab(const std::string& window);

// Where the window stands on the screen and its size.
QRect geometry(const std::string& window);

// Moves the pointer to a point of the window (in its own pixels, as its grab shows them) and
// clicks a mouse button there (1 left, 3 right).
void click(const std::string& window, QPoint at, int button = 1);

// Waits until the window shows a drawn picture, not one flat fill (a window is mapped before it
// is drawn); that picture, or none when it did not come in time.
std::optional<QImage> drawn(const std::string& window, std::chrono::milliseconds limit);

// Waits until the window's picture holds still (an animation, a fade, ended): two grabs a little
// apart show the same; that picture, or none when it kept changing.
std::optional<QImage> still(const std::string& window, std::chrono::milliseconds limit);

// Types a text into the window (which has the keyboard focus) key by key, each once the window
// shows the one before, within `limit` a key: a file panel's name field that gets keys faster
// than it takes them loses some, for its list of completions opens and closes between them and
// the panel puts the names it picked in the field meanwhile.
void typeInto(const std::string& window, const QString& text, std::chrono::milliseconds limit);

// Presses Return in a panel until `shown` says it is gone, within `limit`; whether it went. The
// first Return may only close the list of completions of its name field. The focus is put back
// into the panel from the second Return on, not before: set while the app still reads the keys
// typed, it closes that list and the keys behind it are lost.
bool returnUntilClosed(const std::string& panel, const std::function<bool()>& shown, std::chrono::milliseconds limit);

// What the display shows of the window, saved as "<name>.png" in the screenshot folder (see
// Screenshot.h); the path is printed.
QImage screenshot(const std::string& window, const QString& name);

} // namespace XWindows

} // namespace vellumbry::app::testing
