#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vellumbry::testing {

// The bytes of a file, or an empty text when it can't be read.
inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::filesystem::path importFixture(const std::filesystem::path& relative)
{
    return std::filesystem::path(VELLUMBRY_FIXTURES) / "importers" / relative;
}

} // namespace vellumbry::testing
