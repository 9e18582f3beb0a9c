/*
 * Drops a CR only when a line feed follows it; a lone CR stays, so "a\r\nb\r" becomes "a\nb\r".
 */
#include "curl/CharacterText.h"

namespace vellumbry::Curl {

std::string withLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

CharacterText::CharacterText(std::string_view text)
    : text_(withLineFeeds(text))
{
}

}  // namespace vellumbry::Curl
