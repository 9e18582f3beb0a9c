/*
 * Makes a UUID text by drawing sixteen random bytes, fixing the version and variant bits and
 * writing the bytes as hex digits.
 */
#include "bundle/RandomUUID.h"

#include <openssl/rand.h>

#include <array>
#include <random>

namespace vellumbry {

std::string randomUUIDText()
{
    std::array<unsigned char, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Only uniqueness matters for these identities; the OS source is good enough for it.
        std::random_device device;
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(device() & 0xFF);
    }
    // The high half of byte 6 becomes 4, the version, and the top bits of byte 8 become binary 10,
    // the variant: 0xFF turns into 0x4F and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

}  // namespace vellumbry
