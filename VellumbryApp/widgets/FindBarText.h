#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace vellumbry::app {

// Which of a search's matches is selected: the number-th of count, from 1.
struct MatchPlace {
    std::size_t number = 0;
    std::size_t count = 0;
};

// The texts of the find bar.
namespace FindBarText {

// What the bar shows beside its field: "3 of 12" for the match selected, "No matches" without
// one; over a text shown in part, " in the part shown" after either.
QString status(std::optional<MatchPlace> place, bool partOnly);

// What a screen reader is told as the search changes: the status and, with a match, the row that
// holds it ("1 of 3: “Apple pie”"), its white space trimmed and a row too long to hear out cut
// short. The row is told here since Qt 6.4's AT-SPI bridge passes a changed description on
// without its text, so that the field's description alone is never heard.
QString spoken(const QString& status, std::optional<QString> row);

} // namespace FindBarText

} // namespace vellumbry::app
