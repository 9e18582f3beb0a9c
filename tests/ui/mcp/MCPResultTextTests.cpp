/*
 * Checks the one-line descriptions of result blocks and the decoding of base64 images. Sizes are
 * worked out from the length of the base64 text, while images go through a strict base64 reader
 * and then through limits on text length and picture size. The inputs are made in memory, either
 * by Qt's PNG writer or chunk by chunk, and a refused image comes back as an empty optional.
 */
#include "mcp/MCPImageDecoding.h"
#include "mcp/MCPResultText.h"

#include "base/Base64.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <zlib.h>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

std::string pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return base64Encode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

TEST(MCPResultText, BlockLinesAndSizesCountedFromTheBase64Text)
{
    // Times are given in seconds: 0.2504 is 250.4 ms and shows as 250, and 0.0004 is 0.4 ms and
    // shows as 0.
    EXPECT_EQ(MCPResultText::elapsed(0.2504), "250 ms");
    EXPECT_EQ(MCPResultText::elapsed(0.0004), "0 ms");
    // Four base64 characters carry three bytes, so 1000 give 750. Two characters give 1.5, which
    // is cut to 1.
    EXPECT_EQ(MCPResultText::decodedSize(std::string(1000, 'A')), 750);
    EXPECT_EQ(MCPResultText::decodedSize("AB"), 1);
    EXPECT_EQ(MCPResultText::audioLine({ "audio/wav", std::string(1000, 'A') }), "Audio (audio/wav), 750 bytes.");
    // 4,000,000 characters make 3,000,000 bytes, so a megabyte here is a million bytes.
    EXPECT_EQ(MCPResultText::binaryLine(std::string(4'000'000, 'A')), "Binary, 3 MB.");
    EXPECT_EQ(MCPResultText::linkLine({ "test://notes/1", "note 1" }), "note 1 \u2014 test://notes/1");
    EXPECT_EQ(MCPResultText::resourceLine({ "file:///a.txt", "text/plain", "hi", std::nullopt }),
        "file:///a.txt (text/plain)");
    EXPECT_EQ(MCPResultText::resourceLine({ "file:///a", std::nullopt, std::nullopt, "AAAA" }), "file:///a");
    EXPECT_EQ(MCPResultText::imageFallback("image/png"), "An image (image/png) that couldn\u2019t be shown.");
}

TEST(MCPImageDecoding, Base64IsReadStrictly)
{
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // Accepted text comes in full groups of four with padding only at the end. Empty text, missing
    // or misplaced padding, whitespace, the URL alphabet with "-" and "_", and a zero byte are all
    // refused. The last case gives its length, since the string would otherwise end at the zero
    // byte.
    const Case cases[] = {
        { "aGk=", "hi" },
        { "aGkh", "hi!" },
        { "aA==", "h" },
        { "+/+/", std::string("\xfb\xff\xbf", 3) },
        { "", std::nullopt },
        { "aGk", std::nullopt },
        { "aG\nk=", std::nullopt },
        { "aGk=\n", std::nullopt },
        { " aGk=", std::nullopt },
        { "a=Gk", std::nullopt },
        { "a===", std::nullopt },
        { "-_-_", std::nullopt },
        { std::string("aG\0k", 4), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto bytes = MCPImageDecoding::strictBase64(c.text);
        // Stops the test on a mismatch, so that *c.bytes below is read only when it holds a value.
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(bytes->toStdString(), *c.bytes);
        }
    }
}

TEST(MCPImageDecoding, DecodesWhatTheDataHoldsWithinItsLimits)
{
    const auto image = MCPImageDecoding::image(pngBase64(40, 20));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 20));

    // A picture larger than the limit side comes out scaled down, its shape kept.
    const auto large = MCPImageDecoding::image(pngBase64(4096, 1024));
    ASSERT_TRUE(large);
    // 4096 to 1024 is 4 to 1, so a long side of maxSide leaves a quarter of it for the short one.
    EXPECT_EQ(large->size(), QSize(MCPImageDecoding::maxSide, MCPImageDecoding::maxSide / 4));

    EXPECT_FALSE(MCPImageDecoding::image(base64Encode("not an image at all")));
    EXPECT_FALSE(MCPImageDecoding::image(""));
    std::string broken = pngBase64(4, 4);
    // The line break falls between two groups of four, where a lenient reader would skip it.
    broken.insert(8, "\n");
    EXPECT_FALSE(MCPImageDecoding::image(broken));
}

// Width and height are each the bytes 00 01 86 A0, which is 0x186A0 or 100,000. At four bytes a
// pixel the picture would take 40 GB.
TEST(MCPImageDecoding, AHeaderThatClaimsTooManyPixelsIsNeverAllocated)
{
    // A PNG header for 100,000 × 100,000 pixels, with no data behind it.
    const std::string header = std::string("IHDR", 4) + std::string("\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 13);
    std::string png = "\x89PNG\r\n\x1a\n";
    // Adds one PNG chunk: the length, the type with its data, and a CRC over both. The length
    // counts the data alone, hence the 4 taken off for the type, and both numbers are written with
    // the highest byte first.
    const auto chunk = [&png](const std::string& typeAndData) {
        const auto size = static_cast<std::uint32_t>(typeAndData.size() - 4);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
        for (const int shift : { 24, 16, 8, 0 })
            png += static_cast<char>((size >> shift) & 0xFF);
        png += typeAndData;
        for (const int shift : { 24, 16, 8, 0 })
            png += static_cast<char>((crc >> shift) & 0xFF);
    };
    chunk(header);
    // A few bytes of pixel data, far too few: the reader needs a data chunk to tell the size.
    chunk(std::string("IDAT", 4) + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    chunk(std::string("IEND", 4));
    // The header itself is sound: a reader sees its size.
    QByteArray bytes = QByteArray::fromStdString(png);
    QBuffer buffer(&bytes);
    // Makes sure that the refusal below comes from a picture whose size can be read, not from a
    // malformed header.
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(100000, 100000));
    EXPECT_FALSE(MCPImageDecoding::image(base64Encode(png)));
    // Four characters, one base64 group, over the limit on the text itself.
    EXPECT_FALSE(MCPImageDecoding::image(std::string(MCPImageDecoding::maxBase64Size + 4, 'A')));
}

} // namespace vellumbry::app
