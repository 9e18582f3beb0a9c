/*
 * Answers the options that need no window by comparing the arguments with fixed names, and returns
 * the text and exit code for the caller to use. Nothing is printed here and no link is looked at.
 */
#include "CommandLine.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

constexpr const char* usage = R"(Usage: vellumbry [LINK...]

Vellumbry is an API client: compose HTTP, GraphQL, WebSocket and MCP requests, send them and
read what comes back. Collections are folders of YAML files; secrets go to the keyring.

  LINK          a vellumbry:// link, as a browser or another program hands it over:
                  vellumbry://open?path=~/api       opens that collection folder
                  vellumbry://request?method=POST&url=https://example.com/items
                                                    fills in a new request to check and send
                A link never sends anything. When Vellumbry is running already, the
                links go to its window.
  -h, --help    print this help and exit
  --version     print the version and exit

Qt's own options (-platform, -style, ...) are taken as well.
)";

} // namespace

std::string versionLine()
{
    return std::string("Vellumbry ") + VELLUMBRY_APP_VERSION;
}

std::optional<CommandLineAnswer> answerWithoutWindow(const std::vector<std::string>& arguments)
{
    // Also covers an empty list, for which begin() + 1 below would lie past the end.
    if (arguments.size() < 2)
        return std::nullopt;
    // Compares whole arguments at any position after the program's name, so "--help" counts after
    // a link too, while "--helpful" does not.
    const auto given = [&](std::initializer_list<const char*> names) {
        return std::any_of(arguments.begin() + 1, arguments.end(), [&](const std::string& argument) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return argument == name; });
        });
    };
    // Asked first, so help wins when both options are given: "--version --help" prints the usage.
    if (given({ "--help", "-h" }))
        return CommandLineAnswer { usage, 0 };
    if (given({ "--version" }))
        return CommandLineAnswer { versionLine() + "\n", 0 };
    return std::nullopt;
}

} // namespace vellumbry::app
