#include "building/HistoryMasking.h"

#include "building/Interpolator.h"
#include "building/SecretScrubber.h"
#include "building/URLText.h"

#include <functional>
#include <optional>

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

}  // namespace vellumbry
