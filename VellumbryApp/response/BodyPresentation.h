#pragma once

#include "response/ShownText.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

// Bytes of body that are still pretty-printed, and characters of text that are still shown whole.
inline constexpr std::size_t renderingLimit = 3'000'000;
// The note above a text cut at the rendering limit.
// An image whose pixels would take more memory than this is not decoded: a server can send a few
// bytes that claim a picture of gigapixels.
inline constexpr std::size_t imageMemoryLimit = 256u << 20;
// The pretty form of a JSON body may not grow past this: a deeply nested body indents every line.
inline constexpr std::size_t prettyTextLimit = 48'000'000;

// What the Body tab shows, by the first rule that holds: an image that decoded, an empty body, a
// body that reads as text, or a note on binary data.
enum class BodyShape { image, empty, text, binary };

// One rendering of a body, made off the main thread; the view only puts it on screen.
struct BodyRendering {
    BodyShape shape = BodyShape::empty;
    QImage image;
    ShownText text;
    // The text is the pretty-printed JSON, not the body's own text.
    bool pretty = false;
    // The text is the body's first renderingLimit characters only.
    bool cut = false;
};
QString cutNote();

BodyShape bodyShape(std::string_view body, bool decodedAsImage);

// The whole rendering: the image decoded (for an image type), else the pretty JSON (for JSON
// under the rendering limit, unless `raw`), else the text, cut at the rendering limit. Any thread.
BodyRendering renderBody(const HTTPResponse& response, bool raw);

// An image of a body whose pixels fit within `memoryLimit`; none for bytes that do not decode.
std::optional<QImage> decodeImage(std::string_view bytes, std::size_t memoryLimit = imageMemoryLimit);

// The text as shown: its first `limit` characters (extended grapheme clusters), and whether it
// held more.
struct ShownPart {
    std::string text;
    bool cut = false;
};
ShownPart cutForShowing(std::string text, std::size_t limit = renderingLimit);

// "5120 bytes of application/octet-stream. Use Save Body to keep it."
QString binaryDescription(std::size_t bytes, const std::optional<std::string>& contentType);
// "Image response, 640 by 480"
QString imageAccessibleName(QSize size);

// The file-name extension of a Content-Type's MIME type (the part before ";", as it stands), or
// none for a type the MIME database does not know or that has no extension.
std::optional<std::string> fileExtension(const std::optional<std::string>& contentType);
// "response." and the extension, "response.txt" without one.
std::string suggestedBodyFileName(const std::optional<std::string>& contentType);

} // namespace vellumbry::app
