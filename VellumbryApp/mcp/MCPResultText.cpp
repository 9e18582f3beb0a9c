/*
 * Builds the app's own short lines around a result: the call's time, the size and name of its
 * blocks, the fallback for an image and the sentence for screen readers. The functions keep no
 * state; the audio and binary lines share one size calculation, and the spoken sentence reuses the
 * time format.
 */
#include "mcp/MCPResultText.h"

#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include <fmt/format.h>

namespace vellumbry::app {

std::string MCPResultText::elapsed(double seconds)
{
    return fmt::format("{:.0f} ms", seconds * 1000);
}

// Four base64 characters carry three bytes, so the length alone gives the size. Multiplying before
// dividing keeps the precision: 1000 characters give 750 bytes.
std::int64_t MCPResultText::decodedSize(std::string_view base64)
{
    return static_cast<std::int64_t>(base64.size()) * 3 / 4;
}

std::string MCPResultText::audioLine(const MCPContent::Audio& audio)
{
    return "Audio (" + audio.mimeType + "), " + utf8(byteCountText(decodedSize(audio.data))) + ".";
}

std::string MCPResultText::linkLine(const MCPContent::Link& link)
{
    return link.name + " \u2014 " + link.uri;
}

std::string MCPResultText::resourceLine(const MCPContent::Resource& resource)
{
    return resource.uri + (resource.mimeType ? " (" + *resource.mimeType + ")" : "");
}

std::string MCPResultText::binaryLine(std::string_view blob)
{
    return "Binary, " + utf8(byteCountText(decodedSize(blob))) + ".";
}

std::string MCPResultText::imageFallback(std::string_view mimeType)
{
    return "An image (" + std::string(mimeType) + ") that couldn\u2019t be shown.";
}

std::string MCPResultText::imageName(std::string_view mimeType)
{
    return "Image, " + std::string(mimeType);
}

std::string MCPResultText::spoken(
    const std::string& title, const MCPResult& result, std::optional<double> seconds)
{
    std::string sentence = (result.isError ? "Tool error from " : "Result of ") + (title.empty() ? "the call" : title);
    if (seconds)
        sentence += " in " + elapsed(*seconds);
    std::string texts;
    for (const MCPContent& content : result.content) {
        if (const auto* text = std::get_if<MCPContent::Text>(&content.value))
            texts += (texts.empty() ? "" : " ") + text->text;
    }
    if (texts.empty())
        return sentence + ".";
    if (texts.size() > spokenLimit) {
        // Cut between characters, never inside one.
        std::size_t cut = spokenLimit;
        // UTF-8 continuation bytes have the form 10xxxxxx. With a two-byte letter at bytes 299 and
        // 300, byte 300 is one, so the cut moves back to 299 and the whole letter is left out.
        while (cut > 0 && (static_cast<unsigned char>(texts[cut]) & 0xC0) == 0x80)
            --cut;
        texts = texts.substr(0, cut) + "\u2026";
    }
    return sentence + ": " + texts;
}

} // namespace vellumbry::app
