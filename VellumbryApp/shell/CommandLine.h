#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// What a start prints and ends with when the command line asks for something other than the
// window: `--version` prints the app's version, `--help` (or `-h`) how to start it. Either wins
// over links given beside it, as with any command-line tool. Decided before a display is looked
// for or a running app is handed anything, so it works in a terminal without a desktop.
struct CommandLineAnswer {
    std::string text;
    int exitCode = 0;

    friend bool operator==(const CommandLineAnswer&, const CommandLineAnswer&) = default;
};

// `arguments` are the command line's, the program's name first. None: start the app.
std::optional<CommandLineAnswer> answerWithoutWindow(const std::vector<std::string>& arguments);

// "Vellumbry 1.0": the app's name and the version the build gives it.
std::string versionLine();

} // namespace vellumbry::app
