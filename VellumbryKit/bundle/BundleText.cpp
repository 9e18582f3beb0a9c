#include "bundle/BundleText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace vellumbry {

std::vector<std::string_view> BundleText::splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    int32_t at = 0;
    while (at < length) {
        const int32_t here = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        const bool lineBreak = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028
            || c == 0x2029;
        if (!lineBreak)
            continue;
        if (here > lineStart)
            lines.push_back(text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(here - lineStart)));
        lineStart = at;
    }
    if (length > lineStart)
        lines.push_back(text.substr(static_cast<std::size_t>(lineStart)));
    return lines;
}

namespace {

bool shownAsItIs(UChar32 c)
{
    return !(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029);
}

}  // namespace

std::string BundleText::displayable(std::string_view text)
{
    if (isDisplayable(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t kept = 0;  // where the run of characters shown as they are began
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (shownAsItIs(c))
            continue;
        out.append(text.substr(static_cast<std::size_t>(kept), static_cast<std::size_t>(start - kept)));
        out += "\xEF\xBF\xBD";
        kept = at;
    }
    out.append(text.substr(static_cast<std::size_t>(kept), static_cast<std::size_t>(length - kept)));
    return out;
}

bool BundleText::isDisplayable(std::string_view text)
{
    if (text.size() > INT32_MAX)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        // Most names are printable ASCII, a byte each.
        if (bytes[at] >= 0x20 && bytes[at] < 0x7F) {
            ++at;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (!shownAsItIs(c))
            return false;
    }
    return true;
}

}  // namespace vellumbry
