#pragma once

#include "widgets/CodeTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// A run of bytes of a shown text that is drawn in one colour.
struct ShownRun {
    std::size_t start = 0;
    std::size_t length = 0;
    CodeRole role = CodeRole::text;

    friend bool operator==(const ShownRun&, const ShownRun&) = default;
};

// A text as the body view shows it: UTF-8 with line feeds as its only breaks, its colours, and
// where each display line starts. A line longer than `lineLimit` bytes is shown as several display
// lines, so that no single line costs more than a few rows to lay out, however long the line of
// the body (a minified JSON body is one line of megabytes); they are cut where the screen would
// break the line, so that a row reads as the screen shows it: never inside a number, a word or a
// URL where the line has a better place.
//
// Made on a worker and handed to the view: a value, a few bytes per character at most. A body of
// megabytes makes millions of colour runs, so they are packed into four bytes each.
class ShownText {
public:
    static constexpr std::size_t lineLimit = 4000;
    // Run starts are packed beside their role; no text we make comes near this.
    static constexpr std::size_t maximumSize = (std::size_t { 1 } << 28) - 1;

    // Appends pieces of text in their colours. The text must keep within maximumSize.
    class Builder {
    public:
        explicit Builder(std::size_t expectedSize = 0);

        // What is appended to text() from now on has this role.
        void mark(CodeRole role);
        void append(std::string_view text, CodeRole role);
        std::string& text() { return text_; }
        ShownText finish() &&;

    private:
        std::string text_;
        std::vector<std::uint32_t> runs_;
        bool marked_ = false;
        CodeRole role_ = CodeRole::text;
    };

    ShownText() = default;
    // A text in the text colour alone. Its CR LF and lone CR become line feeds.
    static ShownText plain(std::string text);

    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    bool isEmpty() const { return text_.empty(); }

    // At least one display line, also for the empty text.
    std::size_t lineCount() const { return lineStarts_.size(); }
    std::size_t lineStart(std::size_t line) const { return lineStarts_[line]; }
    // The display line without its line feed.
    std::string_view line(std::size_t line) const;
    // The display line holding a byte offset; the end of the text belongs to the last line.
    std::size_t lineAt(std::size_t offset) const;

    // The coloured runs that overlap [from, to), cut to it, in order. What no run covers is plain
    // text.
    std::vector<ShownRun> runs(std::size_t from, std::size_t to) const;

    friend bool operator==(const ShownText&, const ShownText&) = default;

private:
    ShownText(std::string text, std::vector<std::uint32_t> runs);
    void findLines();

    std::string text_;
    // Each run lasts until the next one starts, the last until the end of the text.
    std::vector<std::uint32_t> runs_;
    std::vector<std::uint32_t> lineStarts_ { 0 };
};

} // namespace vellumbry::app
