#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vellumbry::testing {

// The first executable of this name in the directories of PATH, as the shell would find it.
inline std::optional<std::string> programOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream entries(path ? path : "/usr/bin:/bin");
    for (std::string entry; std::getline(entries, entry, ':');) {
        const auto candidate = std::filesystem::path(entry) / name;
        if (!entry.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

}  // namespace vellumbry::testing
