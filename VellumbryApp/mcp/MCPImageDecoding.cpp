/*
 * Turns base64 text into a picture within fixed limits on text length, pixels and side length.
 * image() checks the length first, then strictBase64() yields the bytes, and the image reader is
 * asked for the size before it decodes. A failure at any of these steps gives none.
 */
#include "mcp/MCPImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

#include <array>

namespace vellumbry::app {

namespace {

// Maps a character to its six-bit value, with -1 for those outside the alphabet; "=" is among the
// latter.
constexpr std::array<std::int8_t, 256> alphabet = [] {
    std::array<std::int8_t, 256> table {};
    table.fill(-1);
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t index = 0; index < letters.size(); ++index)
        table[static_cast<unsigned char>(letters[index])] = static_cast<std::int8_t>(index);
    return table;
}();

} // namespace

std::optional<QByteArray> MCPImageDecoding::strictBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Counts two at most, so in "====" the first "=" reaches the loop and is refused.
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() / 4 * 3));
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t index = 0; index < text.size() - padding; ++index) {
        const std::int8_t value = alphabet[static_cast<unsigned char>(text[index])];
        if (value < 0)
            return std::nullopt;
        // Four characters collect 24 bits, which leave as three bytes, highest first.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes.append(static_cast<char>(bits >> 16));
            bytes.append(static_cast<char>(bits >> 8));
            bytes.append(static_cast<char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // What stands before the padding: two characters give one byte, three give two.
    if (count == 2) {
        bytes.append(static_cast<char>(bits >> 4));
    } else if (count == 3) {
        bytes.append(static_cast<char>(bits >> 10));
        bytes.append(static_cast<char>(bits >> 2));
    }
    return bytes;
}

std::optional<QImage> MCPImageDecoding::image(std::string_view base64)
{
    if (base64.size() > maxBase64Size)
        return std::nullopt;
    std::optional<QByteArray> bytes = strictBase64(base64);
    if (!bytes)
        return std::nullopt;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is given in megabytes: 64 Mi pixels of four bytes make 256.
    reader.setAllocationLimit(static_cast<int>(maxPixels * 4 / (1024 * 1024)));
    // A format that can't tell its size beforehand is still held to the allocation limit.
    if (const QSize size = reader.size(); size.isValid()) {
        if (static_cast<std::int64_t>(size.width()) * size.height() > maxPixels)
            return std::nullopt;
        // A picture of 4096 by 1024 is read as 2048 by 512.
        if (size.width() > maxSide || size.height() > maxSide)
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace vellumbry::app
