#include "bundle/CRC32.h"

#include <zlib.h>

namespace vellumbry {

std::uint32_t CRC32::checksum(std::string_view bytes)
{
    // zlib's CRC-32 is the same checksum as the byte-wise table version, several times faster
    // on the large files a bundle carries.
    return update(0, bytes);
}

std::uint32_t CRC32::update(std::uint32_t crc, std::string_view bytes)
{
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    return static_cast<std::uint32_t>(crc32_z(crc, data, bytes.size()));
}

}  // namespace vellumbry
