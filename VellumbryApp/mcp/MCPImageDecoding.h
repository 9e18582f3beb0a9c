#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumbry::app {

// An image block's picture, read from what a server sent. Runs on a worker: the main thread
// never waits for a decoder, and the limits keep one answer from taking the app's memory.
struct MCPImageDecoding {
    // Longer base64 texts are not decoded at all (about 24 MB of image data).
    static constexpr std::size_t maxBase64Size = 32 * 1024 * 1024;
    // Pixels beyond this are never allocated (four bytes each: 256 MB).
    static constexpr std::int64_t maxPixels = 64 * 1024 * 1024;
    // A larger picture is decoded scaled down to fit this square; the block shows it smaller
    // still.
    static constexpr int maxSide = 2048;

    // Base64 of RFC 4648, section 4, read strictly: only the alphabet, padded to a multiple of
    // four, "=" only at the end. Anything else (a line break, a space, URL-safe letters) gives
    // none, as does empty text.
    static std::optional<QByteArray> strictBase64(std::string_view text);

    // The picture, whatever format the data holds (the MIME type is not trusted); none when the
    // text is not strict base64, too large, or no decoder reads it.
    static std::optional<QImage> image(std::string_view base64);
};

} // namespace vellumbry::app
