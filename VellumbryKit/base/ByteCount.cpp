/*
 * Divides a byte count by 1024 until it fits its unit or the units run out, then rounds it to
 * tenths.
 */
#include "base/ByteCount.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace vellumbry {

std::string binaryByteCount(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr std::array<const char*, 5> units { "KiB", "MiB", "GiB", "TiB", "PiB" };
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    // Rounded before the test for a whole number: 2050 bytes are 2.002 KiB, which rounds to 2.0
    // and prints as "2 KiB".
    const double tenths = std::round(value * 10) / 10;
    if (tenths == std::floor(tenths))
        return fmt::format("{:.0f} {}", tenths, units[unit]);
    return fmt::format("{:.1f} {}", tenths, units[unit]);
}

} // namespace vellumbry
