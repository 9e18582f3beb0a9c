#pragma once

#include "model/APICollection.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The imported request with this name; throws when there is none, failing the test.
inline const APIRequest& requestNamed(const APICollection& collection, std::string_view name)
{
    for (const APIRequest* request : collection.allRequests()) {
        if (request->name == name)
            return *request;
    }
    throw std::runtime_error("no request named " + std::string(name));
}

} // namespace vellumbry::testing
