/*
 * Turns what a user typed as a program into an executable path, builds the child's environment,
 * and converts between command lines and word lists. A Host snapshot supplies the environment,
 * home and current folder, so the functions that take one read no process state beyond the file
 * system and their arguments. searchPath() feeds environment(), whose PATH a caller hands to
 * findProgram() and commandLineWords(). Lookups that fail return an empty optional instead of
 * throwing.
 */
#include "mcp/MCPCommand.h"

#include "building/TextRules.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vellumbry {

namespace fs = std::filesystem;

namespace {

bool isExecutable(const fs::path& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

// Characters that may stand unquoted. "~" is left out, so a word like "~/x" is quoted and a shell
// keeps it literal.
bool isSafeShellCharacter(char c)
{
    static constexpr std::string_view marks = "@%+=:,./-_";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || marks.find(c) != std::string_view::npos;
}

// POSIX shell single quotes: nothing inside is special, and a quote is closed, escaped and reopened.
std::string shellWord(std::string_view word)
{
    // An empty word must be quoted as '', or it would vanish from the line and shift the arguments
    // after it.
    if (!word.empty() && std::all_of(word.begin(), word.end(), isSafeShellCharacter))
        return std::string(word);
    // For example, it's becomes 'it'\''s'.
    return "'" + text::replacingAll(word, "'", "'\\''") + "'";
}

// The home folder of the user's password entry, for a process started without HOME.
fs::path passwordHome()
{
    // The strings of the entry point into this buffer, so it has to live until pw_dir is copied
    // into the returned path.
    std::vector<char> buffer(16 * 1024);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry; only a null `found` tells that case.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

MCPCommand::Host MCPCommand::Host::current()
{
    Host host;
    for (char** entry = environ; entry && *entry; ++entry) {
        // Splits at the first "=", so "A=b=c" gives the name "A" and the value "b=c". emplace
        // keeps the first of two entries with the same name.
        const std::string_view pair(*entry);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos)
            host.environment.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) {
        host.home = home;
    } else {
        host.home = passwordHome();
    }
    // With an error code, a current folder that was deleted gives an empty path instead of an
    // exception.
    std::error_code error;
    host.currentDirectory = fs::current_path(error);
    return host;
}

std::string MCPCommand::expandingHome(std::string_view path, const Host& host)
{
    // Only "~/" is expanded: a lone "~" and "~user/x" come back unchanged.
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
    // A slash decides the case: "./run" with the directory /srv becomes "/srv/run" and never
    // touches the search path, while "run" is looked for only there.
    if (name.find('/') != std::string_view::npos) {
        const fs::path written(expandingHome(name, host));
        const fs::path path = written.is_absolute() ? written : directory.value_or(host.currentDirectory) / written;
        if (!isExecutable(path))
            return std::nullopt;
        return path.lexically_normal();
    }
    std::size_t start = 0;
    // "<=" lets the last entry through. For "/a:/b" (size 5) start goes 0, 3, 6: the second find
    // has no colon, is clamped to 5, and 6 ends the loop.
    while (start <= searchPath.size()) {
        const std::size_t colon = std::min(searchPath.find(':', start), searchPath.size());
        const std::string_view entry = searchPath.substr(start, colon - start);
        start = colon + 1;
        // POSIX reads an empty entry as the current folder; here it is skipped.
        if (entry.empty())
            continue;
        const fs::path folder(entry);
        const fs::path candidate = (folder.is_absolute() ? folder : host.currentDirectory / folder) / std::string(name);
        std::error_code error;
        const fs::file_status status = fs::status(candidate, error);
        // A folder passes the X_OK test when it may be searched, so the type is checked too, and
        // the search goes on to the next entry.
        if (!error && fs::exists(status) && !fs::is_directory(status) && isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::string MCPCommand::searchPath(const Host& host)
{
    std::vector<std::string> folders;
    const auto add = [&folders](std::string_view entry) {
        fs::path folder = fs::path(entry).lexically_normal();
        // A relative entry would name another folder for the child, which runs in its own one.
        if (!folder.is_absolute())
            return;
        // Normalising keeps a trailing slash, so "/usr/bin/" is cut to "/usr/bin" here; otherwise
        // the duplicate test below would miss it. The root has no file name either and stays "/".
        if (!folder.has_filename() && folder != folder.root_path())
            folder = folder.parent_path();
        std::string text = folder.string();
        std::error_code error;
        if (std::find(folders.begin(), folders.end(), text) != folders.end() || !fs::is_directory(folder, error))
            return;
        folders.push_back(std::move(text));
    };
    if (const auto path = host.environment.find("PATH"); path != host.environment.end()) {
        std::string_view rest = path->second;
        // The loop tests for the end after adding, so the last entry, which no colon follows, is
        // added too. Empty entries are not absolute and drop out in `add`.
        for (std::size_t colon = rest.find(':');; colon = rest.find(':')) {
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Without a home folder "~/" stays relative, and is passed over.
    for (const std::string_view folder : usualFolders)
        add(host.home.empty() ? std::string(folder) : expandingHome(folder, host));
    std::string joined;
    for (const std::string& folder : folders)
        joined += (joined.empty() ? "" : ":") + folder;
    return joined;
}

std::map<std::string, std::string> MCPCommand::environment(
    const std::map<std::string, std::string>& entries, const Host& host)
{
    // Later layers overwrite earlier ones. A PATH among the user's entries therefore replaces the
    // search path whole; it is not joined to it.
    std::map<std::string, std::string> result { { "PATH", searchPath(host) } };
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

// Walks the line once, building the current word across quoted and plain pieces: a'b c'"d" is the
// single word "ab cd".
std::optional<std::vector<std::string>> MCPCommand::shellWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // a word has begun, though it may be empty so far ('')
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        // A backslash before a line break joins the lines: it is gone before words are split.
        if (c == '\\' && at + 1 < line.size() && line[at + 1] == '\n') {
            // Skips both characters and leaves inWord alone, so a join inside a word does not
            // split it, and one between blanks starts no word.
            ++at;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        // Set before the quotes are read, so that '' or "" still yields an empty word.
        inWord = true;
        if (c == '\\') {
            if (++at == line.size())
                return std::nullopt;
            word += line[at];
            continue;
        }
        if (c == '\'') {
            const std::size_t close = line.find('\'', at + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            word.append(line.substr(at + 1, close - at - 1));
            // Stops on the closing quote; the loop's own step moves past it.
            at = close;
            continue;
        }
        if (c == '"') {
            for (++at;; ++at) {
                if (at == line.size())
                    return std::nullopt;
                if (line[at] == '"')
                    break;
                // Inside double quotes a backslash quotes only $ ` " \ and the line break.
                if (line[at] == '\\' && at + 1 < line.size()
                    && std::string_view("$`\"\\\n").find(line[at + 1]) != std::string_view::npos) {
                    // "\$x" in double quotes gives $x, and an escaped line break gives nothing.
                    // Before other characters, such as the n of "\n", the backslash stays in the
                    // word.
                    if (line[++at] != '\n')
                        word += line[at];
                    continue;
                }
                word += line[at];
            }
            continue;
        }
        word += c;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::optional<std::vector<std::string>> MCPCommand::commandLineWords(
    std::string_view program, std::string_view searchPath, const std::optional<fs::path>& directory, const Host& host)
{
    const std::string_view typed = text::trimWhitespace(program);
    // The whole text is tried as a program first, so an existing "/opt/My App/run" is not split at
    // its space.
    if (typed.find_first_of(" \t\n") == std::string_view::npos || findProgram(typed, searchPath, directory, host))
        return std::nullopt;
    std::optional<std::vector<std::string>> words = shellWords(typed);
    // Fewer than two words means there are no arguments to move, as when the whole text is quoted.
    if (!words || words->size() < 2 || !findProgram(words->front(), searchPath, directory, host))
        return std::nullopt;
    return words;
}

// The program "/opt/My App/run" with the arguments "-v" and "" gives '/opt/My App/run' -v ''.
std::string MCPCommand::shellLine(std::string_view program, const std::vector<std::string>& arguments)
{
    std::string line = shellWord(program);
    for (const std::string& argument : arguments)
        line += " " + shellWord(argument);
    return line;
}

} // namespace vellumbry
