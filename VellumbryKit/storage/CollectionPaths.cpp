#include "storage/CollectionPaths.h"

#include <algorithm>
#include <cctype>

namespace vellumbry::CollectionFiles {

namespace fs = std::filesystem;

std::string joined(const std::string& directory, const std::string& name)
{
    return directory.empty() ? name : directory + "/" + name;
}

Path under(const Path& folder, const std::string& relative)
{
    return relative.empty() ? folder : folder / relative;
}

std::string lastComponent(const std::string& id)
{
    const std::size_t slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

std::string lowerCasedExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

std::vector<std::string> entryNames(const Path& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error))
        names.push_back(entries->path().filename().string());
    return names;
}

bool pathExists(const Path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool isInside(const Path& path, const Path& root)
{
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::set<std::string> visibleNames(const Path& directory)
{
    std::set<std::string> names;
    for (std::string& name : entryNames(directory)) {
        if (!name.empty() && name.front() != '.')
            names.insert(std::move(name));
    }
    return names;
}

} // namespace vellumbry::CollectionFiles
