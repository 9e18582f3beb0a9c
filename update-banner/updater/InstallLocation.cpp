#include "InstallLocation.h"

#include "TarReader.h"
#include "UpdateInstallError.h"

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
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::vector<std::string> InstallLocation::readList(const std::filesystem::path& file)
{
    const auto text = readTextFile(file);
    if (!text)
        return {};
    std::vector<std::string> files;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (line.empty())
            continue;
        try {
            std::string path = TarReader::checkedPath(line);
            if (path.empty())
                return {};
            files.push_back(std::move(path));
        } catch (const UpdateInstallError&) {
            return {};
        }
    }
    const auto names = [&](const char* path) { return std::find(files.begin(), files.end(), path) != files.end(); };
    if (!names(programPath) || !names(listPath))
        return {};
    return files;
}

InstallLocation InstallLocation::of(const std::filesystem::path& program)
{
    InstallLocation location;
    location.program = program;
    location.prefix = program.parent_path().parent_path();
    if (program.filename() != "vellumbry" || program.parent_path().filename() != "bin")
        return location;
    location.files = readList(location.prefix / listPath);
    if (location.files.empty())
        return location;
    std::set<std::filesystem::path> folders { location.prefix };
    for (const std::string& file : location.files)
        folders.insert((location.prefix / file).parent_path());
    const bool all = std::all_of(folders.begin(), folders.end(), [](const auto& folder) {
        std::error_code error;
        return !std::filesystem::exists(folder, error) || writable(folder);
    });
    location.refusal = all ? Refusal::none : Refusal::notWritable;
    return location;
}

} // namespace vellumbry::app
