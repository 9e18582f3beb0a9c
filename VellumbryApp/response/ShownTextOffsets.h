#pragma once

#include "response/ShownText.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// Walks a UTF-8 line forward, keeping the byte offset and the UTF-16 index in step.
class OffsetWalker {
public:
    explicit OffsetWalker(std::string_view line)
        : line_(line)
    {
    }

    int utf16At(std::size_t byte);
    std::size_t byteAt(int utf16);

private:
    std::string_view line_;
    std::size_t byte_ = 0;
    int utf16_ = 0;
};

// Positions in a shown text as Qt and assistive technology count them, in UTF-16 units, beside
// the text's own byte offsets. Where each display line starts is counted once, in one pass over
// the text; a position is then found by walking within its display line alone (a few thousand
// bytes at most), so that a screen reader can read a body of megabytes line by line. Holds the
// text by reference: its owner keeps the text while this lives.
class ShownTextOffsets {
public:
    explicit ShownTextOffsets(const ShownText& text);

    const ShownText& text() const { return text_; }
    // The whole text's length in UTF-16 units.
    int size() const { return size_; }
    // The UTF-16 position of a byte offset, and the byte offset of a UTF-16 position; both are
    // clamped to the text.
    int position(std::size_t offset) const;
    std::size_t offset(int position) const;
    // Where a display line starts, in UTF-16 units; the text's size past the last line.
    int lineStart(std::size_t line) const;

private:
    // The display line with its line feed, if it has one.
    std::string_view wholeLine(std::size_t line) const;

    const ShownText& text_;
    std::vector<int> lineStarts_;
    int size_ = 0;
};

} // namespace vellumbry::app
