#include "curl/CharacterText.h"

#include "base/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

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

namespace {

// Grapheme boundaries of a UTF-8 text as byte offsets, from ICU's character break rules.
// Returns false when ICU cannot segment the text; the caller then falls back to bytes.
bool clusterBounds(const std::string& text, std::vector<std::uint32_t>& bounds)
{
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> utextOwner(utext, &utext_close);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iteratorOwner(iterator, &ubrk_close);
    if (U_FAILURE(status))
        return false;
    ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status))
        return false;
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        bounds.push_back(static_cast<std::uint32_t>(at));
    return !bounds.empty() && bounds.back() == text.size();
}

}  // namespace

CharacterText::CharacterText(std::string_view text)
    : text_(withLineFeeds(text))
{
    bounds_.reserve(text_.size() + 1);
    if (!isASCII(text_)) {
        if (clusterBounds(text_, bounds_))
            return;
        bounds_.clear();
    }
    for (std::size_t i = 0; i <= text_.size(); ++i)
        bounds_.push_back(static_cast<std::uint32_t>(i));
}

}  // namespace vellumbry::Curl
