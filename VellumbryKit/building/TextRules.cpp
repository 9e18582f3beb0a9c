#include "building/TextRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vellumbry::text {

std::vector<std::string> letterOrNumberRuns(std::string_view text)
{
    std::vector<std::string> runs;
    std::string current;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = nextCodePoint(text, offset);
        // Combining marks stay with the letter they follow.
        if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) {
            current.append(text.substr(start, offset - start));
            continue;
        }
        if (!current.empty())
            runs.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty())
        runs.push_back(std::move(current));
    return runs;
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(from, start);
        if (found == std::string_view::npos || from.empty())
            break;
        out.append(text.substr(start, found - start));
        out.append(to);
        start = found + from.size();
    }
    out.append(text.substr(start));
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return lowercased(text.substr(0, prefix.size())) == lowercased(prefix);
}

}  // namespace vellumbry::text
