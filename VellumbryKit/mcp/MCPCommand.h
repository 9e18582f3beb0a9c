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

    // Where programs live on Linux besides the folders of the app's own PATH: what uvx and pipx
    // install ("~/" is the home folder), the system's folders and snaps.
    static constexpr std::string_view usualFolders[] { "~/.local/bin", "/usr/local/bin", "/usr/bin", "/bin",
        "/snap/bin" };
    // The only names copied from the app's environment besides PATH.
    static constexpr std::string_view inheritedNames[] { "HOME", "TMPDIR", "LANG", "USER", "LOGNAME" };

    // Seeds PATH of every child: the absolute folders of the app's own PATH, then the usual
    // folders, each once and only where it is a folder. A server that runs in the user's
    // terminal is found, though a desktop session starts the app with a shorter PATH.
    static std::string searchPath(const Host& host = Host::current());

    // A text with "/" is a path ("~/" expanded; relative to `directory`, else the current
    // folder) accepted when executable; a bare name is looked for on `searchPath`.
    static std::optional<std::filesystem::path> findProgram(std::string_view program, std::string_view searchPath,
        const std::optional<std::filesystem::path>& directory, const Host& host = Host::current());

    // PATH (the search path), the inherited names the host has, then the user's entries over them.
    static std::map<std::string, std::string> environment(
        const std::map<std::string, std::string>& entries, const Host& host = Host::current());

    // The words joined by spaces, each quoted for a POSIX shell unless it is plainly safe.
    static std::string shellLine(std::string_view program, const std::vector<std::string>& arguments);
    // The words of a line as a POSIX shell splits them (XCU 2.2 quoting, 2.6.5 field splitting):
    // blanks and line breaks part words, single and double quotes and backslashes quote, nothing
    // is expanded. None when a quote is left open or the line ends in a lone backslash.
    static std::optional<std::vector<std::string>> shellWords(std::string_view line);

    // A whole command line typed where one program belongs, as setup guides print them ("npx -y
    // some-server"): its words, the program first. Only when the text holds white space, names
    // no program itself, and its first word is one findProgram finds.
    static std::optional<std::vector<std::string>> commandLineWords(std::string_view program,
        std::string_view searchPath, const std::optional<std::filesystem::path>& directory,
        const Host& host = Host::current());

    // "~/" at the start replaced by the home folder; nothing else.
    static std::string expandingHome(std::string_view path, const Host& host);
};

} // namespace vellumbry
