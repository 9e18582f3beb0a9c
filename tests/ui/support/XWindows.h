#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

// The windows of the test's X display, as a person reaches them: found by name, focused, typed
// into with real key presses (xdotool), and photographed.
// TODO: the shared XdoTool and Screenshot helpers once they land on main.
namespace XWindows {

// The ids `xdotool search` prints for these options, in its order.
std::vector<std::string> search(const QStringList& options);
// Gives the window the keyboard focus (there is no window manager to do it).
bool focus(const std::string& window);
// Presses the keys, as "ctrl+Return" or "Return", on whatever has the focus.
bool key(const QString& keys);
// What the window shows now.
QImage grab(const std::string& window);
// The picture as a PNG in the build's screenshot folder; its path.
std::filesystem::path save(const QImage& picture, const QString& name);

} // namespace XWindows

} // namespace vellumbry::app::testing
