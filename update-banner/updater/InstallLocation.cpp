/*
 * Works out from a program's path whether its tree can be replaced, using the tree's own list of
 * files and the access rights of the folders in it. of() begins with the refusal a new
 * InstallLocation carries and changes it only after the path and the list have passed, so an early
 * return is a refusal. checkedList() holds the rules for a list; readList() turns its exception
 * into an empty list, which of() takes as no install tree.
 */
#include "InstallLocation.h"

#include "TarReader.h"
#include "UpdateInstallError.h"
#include "VersionComparison.h"

#include "base/AtomicFile.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace vellumbry::app {

namespace {

bool writable(const std::filesystem::path& folder)
{
    // Renaming into a folder takes writing to it and passing through it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::filesystem::path InstallLocation::runningProgram()
{
    std::error_code error;
    // An error gives an empty path, which of() refuses because it doesn't end in bin/vellumbry.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::vector<std::string> InstallLocation::checkedList(const std::filesystem::path& file)
{
    const UpdateInstallError notATree("The update’s archive isn’t a Vellumbry install tree.");
    const auto text = readTextFile(file);
    if (!text)
        throw notATree;
    std::vector<std::string> files;
    std::set<std::string> named;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        // Without a newline the line is all that is left, so a last line that lacks its end still
        // counts.
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (line.empty())
            continue;
        // Duplicates are looked for among the checked paths, not the raw lines.
        std::string path = TarReader::checkedPath(line);
        if (path.empty())
            throw notATree;
        // A file put in place twice would be kept aside twice, the second time over the first.
        if (!named.insert(path).second)
            throw UpdateInstallError("The update’s list of files names “" + path + "” twice.");
        files.push_back(std::move(path));
    }
    if (named.count(programPath) == 0 || named.count(listPath) == 0)
        throw notATree;
    return files;
}

std::vector<std::string> InstallLocation::readList(const std::filesystem::path& file)
{
    try {
        return checkedList(file);
    } catch (const UpdateInstallError&) {
        return {};
    }
}

std::optional<std::string> InstallLocation::readVersion(const std::filesystem::path& file)
{
    const FileRead read = readRegularFile(file, 256, true);
    if (!read.contents)
        return std::nullopt;
    // “1.4.0 \r\n” is cut to “1.4.0 \r” and then loses the return and the space, which the test
    // for plain characters would refuse.
    std::string version = read.contents->substr(0, read.contents->find('\n'));
    while (!version.empty() && (version.back() == '\r' || version.back() == ' '))
        version.pop_back();
    // As plain as the build allows its version to be.
    const bool plain = std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+'
            || c == '-';
    });
    // An empty string passes all_of, so it needs its own test.
    if (version.empty() || !plain || !isVersion(QString::fromStdString(version)))
        return std::nullopt;
    return version;
}

InstallLocation InstallLocation::of(const std::filesystem::path& program)
{
    InstallLocation location;
    location.program = program;
    // For /opt/app/bin/vellumbry this is /opt/app. It is filled in before the tests, so a refused
    // location has it too.
    location.prefix = program.parent_path().parent_path();
    if (program.filename() != "vellumbry" || program.parent_path().filename() != "bin")
        return location;
    location.files = readList(location.prefix / listPath);
    if (location.files.empty())
        return location;
    // The prefix is asked about whatever the list names, and a set asks about a folder once
    // however many files lie in it.
    std::set<std::filesystem::path> folders { location.prefix };
    for (const std::string& file : location.files)
        folders.insert((location.prefix / file).parent_path());
    const bool all = std::all_of(folders.begin(), folders.end(), [](const auto& folder) {
        std::error_code error;
        // A folder of the list that no longer exists doesn't count against the tree.
        return !std::filesystem::exists(folder, error) || writable(folder);
    });
    location.refusal = all ? Refusal::none : Refusal::notWritable;
    return location;
}

} // namespace vellumbry::app
