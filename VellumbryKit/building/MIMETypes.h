#pragma once

#include <string>
#include <string_view>

namespace vellumbry {

// The preferred MIME type for a file extension (without the dot, any letter case):
// the system's /etc/mime.types first, then a small table of common types;
// "application/octet-stream" when neither knows it.
std::string mimeTypeForExtension(std::string_view extension);

}  // namespace vellumbry
