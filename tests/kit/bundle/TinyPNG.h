/*
 * Builds a small PNG in memory from a signature and three chunks. The pixel rows are compressed
 * with zlib, and each chunk is framed with its length and checksum.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace vellumbry::testing {

// A valid grey PNG of the given size, made here so no image file is committed.
inline std::string tinyPNG(std::uint32_t width, std::uint32_t height)
{
    // PNG numbers are big-endian, so the highest byte goes first.
    const auto put32 = [](std::string& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    const auto chunk = [&put32](std::string& out, const char* type, const std::string& data) {
        put32(out, static_cast<std::uint32_t>(data.size()));
        // The checksum covers type and data but not the length.
        const std::string typed = type + data;
        out += typed;
        put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string header;
    put32(header, width);
    put32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    // A zero filter byte precedes each row: 16 by 16 pixels make 16 * 17 = 272 bytes.
    std::string rows;
    for (std::uint32_t row = 0; row < height; ++row)
        rows += std::string(1, '\0') + std::string(width, '\x80');
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
        static_cast<uLong>(rows.size()));
    // compress has replaced the upper bound in size with the real length.
    compressed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace vellumbry::testing
