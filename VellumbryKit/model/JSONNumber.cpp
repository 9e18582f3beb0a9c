/*
 * Checks a number's text against one grammar and chooses the output from the result: text that
 * passes goes out untouched, so no digit is lost to rounding, and other text is turned into a
 * double and printed anew, or as null.
 */
#include "model/JSONNumber.h"

#include "model/Tree.h"

#include <cmath>

namespace vellumbry {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool isJSONNumberText(std::string_view text)
{
    std::size_t index = 0;
    const auto digits = [&] {
        const std::size_t start = index;
        while (index < text.size() && isDigit(text[index]))
            ++index;
        return index - start;
    };
    if (index < text.size() && (text[index] == '-' || text[index] == '+'))
        ++index;
    // Digits on both sides of the point count together: ".5" gives 0 + 1 and passes, "." gives 0
    // and fails.
    std::size_t mantissaDigits = digits();
    if (index < text.size() && text[index] == '.') {
        ++index;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return false;
    if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
        ++index;
        if (index < text.size() && (text[index] == '-' || text[index] == '+'))
            ++index;
        if (digits() == 0)
            return false;
    }
    // Leftover bytes fail the test: on "1.2.3" the scan stops at index 3 of 5.
    return index == text.size();
}

void appendJSONNumber(std::string& out, std::string_view literal)
{
    if (isJSONNumberText(literal)) {
        out.append(literal);
        return;
    }
    const std::optional<double> value = Tree::number(std::string(literal)).doubleValue();
    if (value && std::isfinite(*value)) {
        out.append(Tree::numberText(*value));
        return;
    }
    out.append("null");
}

}  // namespace vellumbry
