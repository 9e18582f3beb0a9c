#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Paths inside a collection folder, as the storage units name them: relative to the folder, "/"
// between names, the empty text for the folder itself.
namespace vellumbry::CollectionFiles {

using Path = std::filesystem::path;

// Whether a list of names holds the name.
template <class Names> bool contains(const Names& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name inside a directory.
std::string joined(const std::string& directory, const std::string& name);

// The real path of a relative one.
Path under(const Path& folder, const std::string& relative);

// The last name of a relative path.
std::string lastComponent(const std::string& id);

// What follows the last "." of a name, in ASCII lower case; empty without one.
std::string lowerCasedExtension(const std::string& name);

// The names in a directory, in no order; none when it cannot be listed.
std::vector<std::string> entryNames(const Path& directory);

// Whether something is at the path (a link is followed).
bool pathExists(const Path& path);

// Whether a path is the root or lies below it, name by name.
bool isInside(const Path& path, const Path& root);

// The visible entries of a directory: names that do not begin with ".".
std::set<std::string> visibleNames(const Path& directory);

} // namespace vellumbry::CollectionFiles
