#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::Curl {

// A text seen as user-perceived characters (grapheme clusters), so that a quote or a
// backslash carrying a combining mark is not taken for syntax. Every CR LF pair is made a
// single line feed first, since the two would otherwise be one character.
class CharacterText {
public:
    explicit CharacterText(std::string_view text);

    std::size_t size() const { return bounds_.size() - 1; }
    std::string_view operator[](std::size_t index) const
    {
        return std::string_view(text_).substr(bounds_[index], bounds_[index + 1] - bounds_[index]);
    }
    // True when the character at index exists and is exactly the one ASCII character c.
    bool is(std::size_t index, char c) const
    {
        return index < size() && bounds_[index + 1] - bounds_[index] == 1 && text_[bounds_[index]] == c;
    }

private:
    std::string text_;
    std::vector<std::uint32_t> bounds_;
};

// The same text with every CR LF made a line feed.
std::string withLineFeeds(std::string_view text);

}  // namespace vellumbry::Curl
