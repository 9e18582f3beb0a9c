#pragma once

// The byte-level pieces of reading JSON that the value tree's reader and the one-pass pretty
// reader (JSONPrettyReader.h) share, so that both take and refuse exactly the same texts.

#include "base/UTF8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace vellumbry::json {

// Deeper nesting than this is refused rather than read with the stack it would take.
constexpr int maximumDepth = 511;

constexpr std::array<bool, 256> makeNumberBytes()
{
    std::array<bool, 256> bytes {};
    for (int byte = '0'; byte <= '9'; ++byte)
        bytes[byte] = true;
    for (const char byte : { '+', '-', '.', 'e', 'E' })
        bytes[static_cast<unsigned char>(byte)] = true;
    return bytes;
}

// The bytes a number literal is made of.
constexpr std::array<bool, 256> numberBytes = makeNumberBytes();

inline int hexValue(unsigned char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// The code unit of four hexadecimal digits, or -1.
inline int hexCodeUnit(const unsigned char* digits)
{
    int unit = 0;
    for (int index = 0; index < 4; ++index) {
        const int digit = hexValue(digits[index]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Appends to `out`, as UTF-8, the code point of the \u escape whose four digits start at
// `digits`; a high surrogate joins only a low one escaped right after it, and a lone surrogate
// is U+FFFD with whatever follows read as usual. How many bytes from `digits` it took (4, or 10
// with the low surrogate), or -1 when the four are not hexadecimal digits.
inline int appendUnicodeEscape(std::string& out, const unsigned char* digits, const unsigned char* end)
{
    const int unit = end - digits >= 4 ? hexCodeUnit(digits) : -1;
    if (unit < 0)
        return -1;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out.append(replacementCharacter);
        return 4;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
        appendUTF8(out, static_cast<char32_t>(unit));
        return 4;
    }
    const unsigned char* next = digits + 4;
    const int low = end - next >= 6 && next[0] == '\\' && next[1] == 'u' ? hexCodeUnit(next + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF) {
        out.append(replacementCharacter);
        return 4;
    }
    appendUTF8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00));
    return 10;
}

constexpr std::uint64_t repeated(unsigned char byte)
{
    return 0x0101010101010101ULL * byte;
}

// A flag in the high bit of each byte of the word that is zero; the lowest flag is exact.
constexpr std::uint64_t zeroBytes(std::uint64_t word)
{
    return (word - repeated(0x01)) & ~word & repeated(0x80);
}

// The first quotation mark or backslash from `from`, or `end`, eight bytes at a time.
// `sawNonASCII` is set when a byte of 0x80 or above may lie before it (it may also be set for
// bytes just after it).
inline const unsigned char* findQuoteOrBackslash(const unsigned char* from, const unsigned char* end, bool& sawNonASCII)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t high = 0;
        while (end - from >= 8) {
            std::uint64_t word;
            std::memcpy(&word, from, sizeof word);
            high |= word;
            const std::uint64_t stops = zeroBytes(word ^ repeated('"')) | zeroBytes(word ^ repeated('\\'));
            if (stops) {
                sawNonASCII = sawNonASCII || (high & repeated(0x80));
                return from + std::countr_zero(stops) / 8;
            }
            from += 8;
        }
        sawNonASCII = sawNonASCII || (high & repeated(0x80));
    }
    for (; from != end; ++from) {
        if (*from == '"' || *from == '\\')
            return from;
        if (*from >= 0x80)
            sawNonASCII = true;
    }
    return end;
}

} // namespace vellumbry::json
