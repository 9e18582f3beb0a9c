#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vellumbry::testing {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program found on PATH (never through a shell) and waits for it.
CommandResult runCommand(const std::vector<std::string>& argv, const std::filesystem::path& directory = {});

// Whether a program of this name is on PATH.
bool hasProgram(const std::string& name);

}  // namespace vellumbry::testing
