#include "building/HistoryMasking.h"

#include "building/Interpolator.h"
#include "building/SecretScrubber.h"
#include "building/URLText.h"

namespace vellumbry {

std::string HistoryMasking::maskSecretQueryValues(std::string_view url)
{
    const std::string mask(SecretScrubber::mask);
    if (url.find("{{") != std::string_view::npos || !URLText::parse(url)) {
        return URLText::replacingQueryValues(url, [&](std::string_view name, std::string_view value) {
            return SecretScrubber::isSecretQueryName(name) && SecretScrubber::isLiteral(value) ? std::optional(mask)
                                                                                               : std::nullopt;
        });
    }
    // An empty value has nothing to hide and stays as written.
    return URLText::replacingQueryValues(url, [&](std::string_view name, std::string_view value) {
        const bool secret = !value.empty() && SecretScrubber::isSecretQueryName(URLText::decodedQueryPart(name))
            && !Interpolator::isSoleReference(URLText::decodedQueryPart(value));
        return secret ? std::optional(mask) : std::nullopt;
    });
}

}  // namespace vellumbry
