/*
 * Converts between byte offsets of a shown text and UTF-16 positions. The constructor counts the
 * units of each display line once and keeps the running sums as line starts. A lookup in either
 * direction clamps its input, finds the display line, and lets a fresh OffsetWalker step through
 * that line alone. Lines are taken with their line feed, so the sums add up to the whole text.
 */
#include "response/ShownTextOffsets.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

// UTF-16 units of a UTF-8 text: one per character, two for a character past U+FFFF.
int utf16Length(std::string_view bytes)
{
    int units = 0;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value & 0xC0) != 0x80)
            units += value >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

int OffsetWalker::utf16At(std::size_t byte)
{
    // An offset inside a character counts as past it: for a two-byte character, byte 1 gives index
    // 1. The walk never goes back, so calls on one walker must ask for rising values.
    while (byte_ < byte && byte_ < line_.size()) {
        const int length = sequenceLength(static_cast<unsigned char>(line_[byte_]));
        byte_ += static_cast<std::size_t>(length);
        utf16_ += length == 4 ? 2 : 1;
    }
    return utf16_;
}

std::size_t OffsetWalker::byteAt(int utf16)
{
    while (utf16_ < utf16 && byte_ < line_.size()) {
        const int length = sequenceLength(static_cast<unsigned char>(line_[byte_]));
        byte_ += static_cast<std::size_t>(length);
        utf16_ += length == 4 ? 2 : 1;
    }
    // A sequence cut short at the line's end would carry the walk past it.
    return std::min(byte_, line_.size());
}

ShownTextOffsets::ShownTextOffsets(const ShownText& text)
    : text_(text)
{
    lineStarts_.reserve(text.lineCount());
    int position = 0;
    for (std::size_t line = 0; line < text.lineCount(); ++line) {
        lineStarts_.push_back(position);
        position += utf16Length(wholeLine(line));
    }
    size_ = position;
}

std::string_view ShownTextOffsets::wholeLine(std::size_t line) const
{
    const std::size_t start = text_.lineStart(line);
    const std::size_t end = line + 1 < text_.lineCount() ? text_.lineStart(line + 1) : text_.size();
    return std::string_view(text_.text()).substr(start, end - start);
}

int ShownTextOffsets::lineStart(std::size_t line) const
{
    return line < lineStarts_.size() ? lineStarts_[line] : size_;
}

int ShownTextOffsets::position(std::size_t offset) const
{
    offset = std::min(offset, text_.size());
    const std::size_t line = text_.lineAt(offset);
    return lineStarts_[line] + OffsetWalker(wholeLine(line)).utf16At(offset - text_.lineStart(line));
}

std::size_t ShownTextOffsets::offset(int position) const
{
    position = std::clamp(position, 0, size_);
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    const auto line = static_cast<std::size_t>(after - lineStarts_.begin()) - 1;
    return text_.lineStart(line) + OffsetWalker(wholeLine(line)).byteAt(position - lineStarts_[line]);
}

} // namespace vellumbry::app
