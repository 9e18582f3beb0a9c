#include "building/HistoryMasking.h"

#include "building/Interpolator.h"
#include "building/SecretScrubber.h"
#include "building/URLText.h"

#include "base/UTF8.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vellumbry {

namespace {

    // The URL with each secret value replaced by `mask`, each one found handed to `found`.
    std::string maskingQueryValues(std::string_view url, const std::function<void(std::string_view)>& found)
    {
        const std::string mask(SecretScrubber::mask);
        const auto masked = [&](std::string_view value) {
            found(value);
            return std::optional(mask);
        };
        if (url.find("{{") != std::string_view::npos || !URLText::parse(url)) {
            return URLText::replacingQueryValues(url, [&](std::string_view name, std::string_view value) {
                return SecretScrubber::isSecretQueryName(name) && SecretScrubber::isLiteral(value)
                    ? masked(value)
                    : std::nullopt;
            });
        }
        // An empty value has nothing to hide and stays as written.
        return URLText::replacingQueryValues(url, [&](std::string_view name, std::string_view value) {
            const bool secret = !value.empty() && SecretScrubber::isSecretQueryName(URLText::decodedQueryPart(name))
                && !Interpolator::isSoleReference(URLText::decodedQueryPart(value));
            return secret ? masked(value) : std::nullopt;
        });
    }

    struct Reference {
        char32_t character;
        std::size_t length;
    };

    // The HTML character reference at the start of the text (HTML, "Character references"): one of
    // the names escapers write, or a decimal or hexadecimal number, its semicolon written.
    std::optional<Reference> characterReference(std::string_view text)
    {
        static constexpr std::array<std::pair<std::string_view, char32_t>, 5> named { { { "&amp;", '&' },
            { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } } };
        for (const auto& [reference, character] : named) {
            if (text.starts_with(reference))
                return Reference { character, reference.size() };
        }
        if (!text.starts_with("&#"))
            return std::nullopt;
        const bool hexadecimal = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
        const std::size_t digits = hexadecimal ? 3 : 2;
        std::uint32_t value = 0;
        std::size_t at = digits;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint32_t>(c - '0');
            else if (hexadecimal && c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hexadecimal && c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                break;
            value = value * (hexadecimal ? 16 : 10) + digit;
            if (value > 0x10FFFF)
                return std::nullopt;
        }
        if (at == digits || at == text.size() || text[at] != ';')
            return std::nullopt;
        return Reference { value, at + 1 };
    }

    // How many bytes at the start of the text hold the value, each of its characters as it is or
    // as a reference; none when the value doesn't stand there. A reference is taken where it reads
    // as the character: the value as written stands in the text only where the caller's plain
    // forms found it already.
    std::optional<std::size_t> escapedLength(std::string_view text, std::string_view value)
    {
        std::size_t at = 0;
        for (std::size_t offset = 0; offset < value.size();) {
            const std::size_t start = offset;
            const char32_t character = nextCodePoint(value, offset);
            const std::string_view written = value.substr(start, offset - start);
            const std::string_view rest = text.substr(at);
            if (const auto reference = rest.starts_with('&') ? characterReference(rest) : std::nullopt;
                reference && reference->character == character) {
                at += reference->length;
            } else if (rest.starts_with(written)) {
                at += written.size();
            } else {
                return std::nullopt;
            }
        }
        return at;
    }

}  // namespace

std::string HistoryMasking::maskSecretQueryValues(std::string_view url)
{
    return maskingQueryValues(url, [](std::string_view) {});
}

std::vector<std::string> HistoryMasking::secretQueryValues(std::string_view url)
{
    std::vector<std::string> values;
    maskingQueryValues(url, [&](std::string_view value) { values.emplace_back(value); });
    return values;
}

void HistoryMasking::maskHTMLEscaped(std::string& text, std::string_view value, std::string_view mask)
{
    if (value.empty() || text.find('&') == std::string::npos)
        return;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<std::size_t> length = escapedLength(std::string_view(text).substr(at), value);
        if (!length) {
            ++at;
            continue;
        }
        text.replace(at, *length, mask);
        at += mask.size();
    }
}

}  // namespace vellumbry
