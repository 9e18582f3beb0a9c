#include "mcp/MCPCommand.h"

#include "building/TextRules.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vellumbry {

namespace fs = std::filesystem;

namespace {

bool isExecutable(const fs::path& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

bool isSafeShellCharacter(char c)
{
    static constexpr std::string_view marks = "@%+=:,./-_";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || marks.find(c) != std::string_view::npos;
}

// POSIX shell single quotes: nothing inside is special, and a quote is closed, escaped and reopened.
std::string shellWord(std::string_view word)
{
    if (!word.empty() && std::all_of(word.begin(), word.end(), isSafeShellCharacter))
        return std::string(word);
    return "'" + text::replacingAll(word, "'", "'\\''") + "'";
}

// The home folder of the user's password entry, for a process started without HOME.
fs::path passwordHome()
{
    std::vector<char> buffer(16 * 1024);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

MCPCommand::Host MCPCommand::Host::current()
{
    Host host;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos)
            host.environment.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        host.home = home;
    } else {
        host.home = passwordHome();
    }
    std::error_code error;
    host.currentDirectory = fs::current_path(error);
    return host;
}

std::string MCPCommand::expandingHome(std::string_view path, const Host& host)
{
    if (!path.starts_with("~/"))
        return std::string(path);
    return (host.home / std::string(path.substr(2))).string();
}

std::optional<fs::path> MCPCommand::findProgram(
    std::string_view program, std::string_view searchPath, const std::optional<fs::path>& directory, const Host& host)
{
    const std::string_view name = text::trimWhitespace(program);
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        const fs::path written(expandingHome(name, host));
        const fs::path path = written.is_absolute() ? written : directory.value_or(host.currentDirectory) / written;
        if (!isExecutable(path))
            return std::nullopt;
        return path.lexically_normal();
    }
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const std::size_t colon = std::min(searchPath.find(':', start), searchPath.size());
        const std::string_view entry = searchPath.substr(start, colon - start);
        start = colon + 1;
        if (entry.empty())
            continue;
        const fs::path folder(entry);
        const fs::path candidate = (folder.is_absolute() ? folder : host.currentDirectory / folder) / std::string(name);
        std::error_code error;
        const fs::file_status status = fs::status(candidate, error);
        if (!error && fs::exists(status) && !fs::is_directory(status) && isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::map<std::string, std::string> MCPCommand::environment(
    const std::map<std::string, std::string>& entries, const Host& host)
{
    std::map<std::string, std::string> result { { "PATH", std::string(defaultSearchPath) } };
    for (const std::string_view name : inheritedNames) {
        const auto found = host.environment.find(std::string(name));
        if (found != host.environment.end())
            result[found->first] = found->second;
    }
    for (const auto& [name, value] : entries) {
        if (!name.empty())
            result[name] = value;
    }
    return result;
}

std::string MCPCommand::shellLine(std::string_view program, const std::vector<std::string>& arguments)
{
    std::string line = shellWord(program);
    for (const std::string& argument : arguments)
        line += " " + shellWord(argument);
    return line;
}

} // namespace vellumbry
