#pragma once

#include <string>
#include <string_view>

namespace vellumbry {

// Whether the JSON reader reads this text back as a number with exactly this text: an
// optional sign, digits with an optional point (at least one digit), an optional exponent
// with at least one digit. On the reader's number characters this is exactly what strtod
// consumes whole, so "05", "+5", ".5" and "5." qualify and "1e", "1.2.3" and "-" do not.
bool isJSONNumberText(std::string_view text);

// Appends the JSON form of a number's literal text: the text itself when the reader reads it
// back; otherwise (a YAML form such as 0x1F or 1_000, or a non-finite text such as nan or
// .inf) the shortest text of its value when that is finite, else null. JSON has no form for
// infinities or NaN, and a number we print must never make our own output unreadable.
void appendJSONNumber(std::string& out, std::string_view literal);

}  // namespace vellumbry
