/*
 * Rewrites a text so that characters which act on the layout without being seen show up as
 * escapes, decoding and re-encoding one scalar at a time.
 */
#include "base/VisibleText.h"

#include "base/UTF8.h"

#include <fmt/format.h>

namespace vellumbry {
namespace {

bool isHidden(char32_t scalar)
{
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F))
        return true;
    switch (scalar) {
    case 0x061C:  // Arabic letter mark
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
        return true;
    default:
        break;
    }
    return (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

}  // namespace

std::string visibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t scalar = nextCodePoint(text, offset);
        // Doubling the backslash keeps an escape typed in the source text distinct from one made
        // here.
        if (scalar == U'\\')
            out += "\\\\";
        else if (isHidden(scalar))
            out += fmt::format("\\u{{{:04X}}}", static_cast<unsigned>(scalar));
        else
            appendUTF8(out, scalar);
    }
    return out;
}

}  // namespace vellumbry
