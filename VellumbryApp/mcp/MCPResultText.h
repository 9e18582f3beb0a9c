#pragma once

#include "mcp/MCPContent.h"
#include "mcp/MCPResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// The texts of the Result tab and of its content blocks. Server texts are shown as they came,
// as plain text; these are the app's own lines around them.
struct MCPResultText {
    // "250 ms": the elapsed seconds as whole milliseconds.
    static std::string elapsed(double seconds);
    // The bytes a base64 text stands for, counted without decoding it.
    static std::int64_t decodedSize(std::string_view base64);
    // "Audio (audio/wav), 750 bytes."
    static std::string audioLine(const MCPContent::Audio& audio);
    // "note 1 — test://notes/1"
    static std::string linkLine(const MCPContent::Link& link);
    // "file:///a.txt (text/plain)"
    static std::string resourceLine(const MCPContent::Resource& resource);
    // "Binary, 3 bytes."
    static std::string binaryLine(std::string_view blob);
    // "An image (image/png) that couldn’t be shown."
    static std::string imageFallback(std::string_view mimeType);
    // "Image, image/png"
    static std::string imageName(std::string_view mimeType);
    // What screen readers are told when a result comes: "Result of echo in 12 ms: Echo: hi",
    // "Tool error from add in 3 ms: …", its texts cut after `spokenLimit` bytes.
    static constexpr std::size_t spokenLimit = 300;
    static std::string spoken(const std::string& title, const MCPResult& result, std::optional<double> seconds);
};

} // namespace vellumbry::app
