#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry::Curl {

// A pasted text as the splitters walk it: every CR LF pair made a single line feed, then one
// byte at a time. A shell reads its syntax characters this way: a quote or a backslash stays
// syntax even when a combining mark follows it, and bytes of other characters pass through
// in order.
class CharacterText {
public:
    explicit CharacterText(std::string_view text);

    std::size_t size() const { return text_.size(); }
    std::string_view operator[](std::size_t index) const { return std::string_view(text_).substr(index, 1); }
    // True when the character at index exists and is c.
    bool is(std::size_t index, char c) const { return index < text_.size() && text_[index] == c; }

private:
    std::string text_;
};

// The same text with every CR LF made a line feed.
std::string withLineFeeds(std::string_view text);

}  // namespace vellumbry::Curl
