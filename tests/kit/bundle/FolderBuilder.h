#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vellumbry::testing {

// Writes a file below `root` (making its folders) with the given permission bits.
inline void putFile(const std::filesystem::path& root, const std::string& relative, std::string_view bytes = "x",
    std::filesystem::perms mode = std::filesystem::perms(0644))
{
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    std::filesystem::permissions(path, mode);
}

inline void putFolder(const std::filesystem::path& root, const std::string& relative)
{
    std::filesystem::create_directories(root / relative);
}

inline void putPipe(const std::filesystem::path& root, const std::string& relative)
{
    if (::mkfifo((root / relative).c_str(), 0644) != 0)
        throw std::runtime_error("cannot make a pipe");
}

}  // namespace vellumbry::testing
