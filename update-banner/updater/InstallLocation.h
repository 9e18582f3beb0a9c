#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// Where the running program was installed, and whether it may replace itself there: only in a
// prefix that `make install` laid out (it writes the list of its files there) and that the user
// may write to. A build folder, a root-owned /usr/local and a distribution's package are left to
// their owners. Main thread or any; reads the file system only.
struct InstallLocation {
    enum class Refusal {
        none, // it replaces itself
        notMadeInstall, // not a tree `make install` wrote: a build folder, a package
        notWritable, // the user can't write where it lies
    };

    std::filesystem::path prefix;
    std::filesystem::path program;
    Refusal refusal = Refusal::notMadeInstall;
    // The files of the tree as its list names them, relative to the prefix.
    std::vector<std::string> files;

    // Inside the prefix, as `make install` writes them.
    static constexpr const char* listPath = "share/vellumbry/installed-files";
    static constexpr const char* programPath = "bin/vellumbry";
    // The version of the tree, a line (trees of older builds have none).
    static constexpr const char* versionPath = "share/vellumbry/version";

    // The location of the program at this path (the running one: /proc/self/exe).
    static InstallLocation of(const std::filesystem::path& program);
    static std::filesystem::path runningProgram();

    // The list of an install tree: one relative path a line, each once. Throws UpdateInstallError
    // when it can't be read, names something outside the tree or a file twice, or lacks the
    // program or itself.
    static std::vector<std::string> checkedList(const std::filesystem::path& file);
    // The same, empty where checkedList throws.
    static std::vector<std::string> readList(const std::filesystem::path& file);
    // The version a tree's version file names; none when there is no such file or it holds no
    // version.
    static std::optional<std::string> readVersion(const std::filesystem::path& file);
};

} // namespace vellumbry::app
