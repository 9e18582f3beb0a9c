#pragma once

#include "AppAlert.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// What the launch confirmation shows of a pending launch: exactly what will run, with every
// secret value masked and every control or bidirectional character written out, so that
// nothing on the sheet can hide or disguise a part of the command.
struct MCPLaunchText {
    struct Variable {
        std::string name;
        // The value the program gets, the secrets in it masked; the mask alone for a value hidden
        // by its name.
        std::string value;

        // "NAME=value"
        std::string line() const { return name + "=" + value; }
        friend bool operator==(const Variable&, const Variable&) = default;
    };

    std::string explanation;
    // The program's path and its arguments, each quoted for a shell where needed.
    std::string commandLine;
    // "in " and the working folder; none without one.
    std::optional<std::string> folderLine;
    // The child's whole environment in ascending order of name.
    std::vector<Variable> environment;

    // `requestName` is none when the request is no longer in its collection.
    static MCPLaunchText make(const PendingLaunch& launch, const std::optional<std::string>& requestName);

    // The paragraph under the title, naming the request.
    static std::string explanationFor(const std::optional<std::string>& requestName);
    // Whether a variable's whole value is hidden: its name looks secret or the settings name it
    // as one (a lone {{reference}}, say).
    static bool hidesValue(std::string_view name, const std::vector<std::string>& secretNames);
};

} // namespace vellumbry::app
