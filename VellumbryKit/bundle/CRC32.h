#pragma once

#include <cstdint>
#include <string_view>

namespace vellumbry {

// The CRC-32 of the ZIP format (IEEE 802.3, reflected, polynomial 0xEDB88320).
struct CRC32 {
    CRC32() = delete;

    // An empty buffer gives 0; "123456789" gives 0xCBF43926.
    static std::uint32_t checksum(std::string_view bytes);
    // The checksum of the bytes so far (`crc`) and then these: data checksummed in pieces gives
    // the checksum of the whole.
    static std::uint32_t update(std::uint32_t crc, std::string_view bytes);
};

}  // namespace vellumbry
