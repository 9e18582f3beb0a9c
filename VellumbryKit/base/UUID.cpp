/*
 * Makes, reads, writes and hashes 16-byte identifiers. Random ones come from a thread's own pool,
 * which is refilled in bulk when used up, and then get their version and variant bits set. Parsing
 * and writing share the same hyphen layout, so a parsed text comes back the same except for upper
 * case.
 */
#include "base/UUID.h"

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace vellumbry {

namespace {

// Random bytes for 64 identifiers at a time. One pool per thread, so drawing needs no lock.
class RandomPool {
public:
    UUID::Bytes next()
    {
        // The pool's size is a multiple of 16, so `used_` meets it exactly. It also starts there,
        // which makes the first draw fill the pool.
        if (used_ == pool_.size())
            refill();
        UUID::Bytes bytes;
        std::memcpy(bytes.data(), pool_.data() + used_, bytes.size());
        used_ += bytes.size();
        return bytes;
    }

private:
    void refill()
    {
        // Throwing before `used_` is reset keeps the pool marked as used up, so the next draw
        // tries again instead of handing out old bytes.
        if (RAND_bytes(pool_.data(), static_cast<int>(pool_.size())) != 1)
            throw std::runtime_error("The system's secure random source failed.");
        used_ = 0;
    }

    std::array<unsigned char, 16 * 64> pool_ {};
    std::size_t used_ = pool_.size();
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

UUID UUID::random()
{
    thread_local RandomPool pool;
    Bytes bytes = pool.next();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text)
{
    // The exact length keeps `index + 1` in range below: between the hyphens lie 8, 4, 4, 4 and 12
    // digits, all even, so pairs never straddle a hyphen and fill exactly 16 bytes.
    if (text.size() != 36)
        return std::nullopt;
    Bytes bytes {};
    std::size_t byte = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (isHyphenPosition(index)) {
            if (text[index] != '-')
                return std::nullopt;
            ++index;
            continue;
        }
        const int high = hexValue(text[index]);
        const int low = hexValue(text[index + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        index += 2;
    }
    return UUID(bytes);
}

std::string UUID::text() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        // Two digits per byte put these hyphens at text positions 8, 13, 18 and 23, those that
        // parse expects.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(digits[bytes_[index] >> 4]);
        text.push_back(digits[bytes_[index] & 0x0F]);
    }
    return text;
}

bool UUID::isNil() const
{
    return *this == UUID();
}

std::size_t UUID::hash() const
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, bytes_.data(), 8);
    std::memcpy(&low, bytes_.data() + 8, 8);
    // Without the multiplication, every identifier with two equal halves would hash to zero.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}

}  // namespace vellumbry
