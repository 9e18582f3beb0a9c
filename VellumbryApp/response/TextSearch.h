#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace vellumbry::app {

// A match as byte offsets into a UTF-8 text.
struct TextMatch {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

enum class SearchDirection { forward, backward };

// The next place `query` occurs in `text`, ignoring case: forward, the first match starting at
// `from` or later; backward, the last one ending at `from` or earlier; around the end of the text
// from the other side when there is none that way. None for an empty query or no match.
std::optional<TextMatch> findText(
    std::string_view text, const QString& query, std::size_t from, SearchDirection direction);

// How many places `query` occurs in `text`, ignoring case, as findText finds them, and how many
// of them start before `start`.
struct MatchCount {
    std::size_t before = 0;
    std::size_t count = 0;

    friend bool operator==(const MatchCount&, const MatchCount&) = default;
};
MatchCount countText(std::string_view text, const QString& query, std::size_t start);

} // namespace vellumbry::app
