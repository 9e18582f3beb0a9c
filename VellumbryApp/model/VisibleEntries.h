#pragma once

#include <filesystem>
#include <optional>

namespace vellumbry::app {

// Whether the folder holds an entry whose name doesn't begin with "." (a fresh clone's ".git"
// alone leaves it empty to the user); none when it can't be listed.
std::optional<bool> hasVisibleEntry(const std::filesystem::path& folder);

}  // namespace vellumbry::app
