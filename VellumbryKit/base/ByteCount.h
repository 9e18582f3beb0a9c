#pragma once

#include <cstdint>
#include <string>

namespace vellumbry {

// A size limit as the user reads it, in binary units: 268435456 is "256 MiB", 1536 is
// "1.5 KiB", 100 is "100 bytes". One decimal at most, dropped when it is 0.
std::string binaryByteCount(std::uint64_t bytes);

} // namespace vellumbry
