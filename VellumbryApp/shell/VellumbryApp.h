#pragma once

#include <QString>

#include <filesystem>

namespace vellumbry::app {

class Settings;

// The app's entry: answers --version and --help without a window, checks for a display, hands
// the arguments to a running instance or becomes the one instance, builds the model on the
// desktop's services with the views of every area, shows the main window and runs until the user,
// the session or a signal ends it. The exit status.
int runVellumbry(int argc, char** argv);

// Closing the last window quits the app unless the tray keeps it running: the setting is on and
// the desktop has a tray to show it in (else nothing would be left to reach the app by).
bool quitsWithLastWindow(const Settings& settings, bool trayAvailable);

// Where the app keeps its data: "vellumbry" in the user's XDG data folder.
std::filesystem::path dataFolder();

} // namespace vellumbry::app
