#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Finding the program of a local server, the environment it gets, and the command line shown
// before it runs.
struct MCPCommand {
    // What the app's own process contributes: its environment, home and current folder.
    struct Host {
        std::map<std::string, std::string> environment;
        std::filesystem::path home;
        std::filesystem::path currentDirectory;

        static Host current();
    };

    // Seeds PATH of every child; the app's own PATH is never passed on.
    static constexpr std::string_view defaultSearchPath
        = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    // The only names copied from the app's environment.
    static constexpr std::string_view inheritedNames[] { "HOME", "TMPDIR", "LANG", "USER", "LOGNAME" };

    // A text with "/" is a path ("~/" expanded; relative to `directory`, else the current
    // folder) accepted when executable; a bare name is looked for on `searchPath`.
    static std::optional<std::filesystem::path> findProgram(std::string_view program, std::string_view searchPath,
        const std::optional<std::filesystem::path>& directory, const Host& host = Host::current());

    // PATH, the inherited names the host has, then the user's entries over them.
    static std::map<std::string, std::string> environment(
        const std::map<std::string, std::string>& entries, const Host& host = Host::current());

    // The words joined by spaces, each quoted for a POSIX shell unless it is plainly safe.
    static std::string shellLine(std::string_view program, const std::vector<std::string>& arguments);

    // "~/" at the start replaced by the home folder; nothing else.
    static std::string expandingHome(std::string_view path, const Host& host);
};

} // namespace vellumbry
