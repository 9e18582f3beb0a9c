#include "building/HistoryMasking.h"

#include "building/Interpolator.h"
#include "building/SecretScrubber.h"
#include "building/TextRules.h"
#include "building/URLText.h"

#include <algorithm>

namespace vellumbry {

namespace {

    bool isSecretName(std::string_view name)
    {
        const std::string lowered = text::lowercased(name);
        const auto& names = SecretScrubber::secretQueryNames;
        return SecretScrubber::looksSecret(name) || std::find(names.begin(), names.end(), lowered) != names.end();
    }

    // Rewrites each "name=value" piece of the query that `shouldMask` picks, keeping the rest as written.
    template <typename ShouldMask> std::string maskQuery(std::string_view url, ShouldMask shouldMask)
    {
        const std::size_t queryStart = url.find('?') + 1;
        const std::size_t queryEnd = std::min(url.find('#', queryStart), url.size());
        std::string out(url.substr(0, queryStart));
        std::size_t start = queryStart;
        while (true) {
            const std::size_t end = std::min(url.find('&', start), queryEnd);
            const std::string_view piece = url.substr(start, end - start);
            const std::size_t equals = piece.find('=');
            if (equals != std::string_view::npos && shouldMask(piece.substr(0, equals), piece.substr(equals + 1))) {
                out += piece.substr(0, equals + 1);
                out += SecretScrubber::mask;
            } else {
                out += piece;
            }
            if (end >= queryEnd)
                break;
            out.push_back('&');
            start = end + 1;
        }
        out += url.substr(queryEnd);
        return out;
    }

    std::string decoded(std::string_view part)
    {
        const std::string spaced = text::replacingAll(part, "+", " ");
        return URLText::percentDecoded(spaced).value_or(std::string(part));
    }

}  // namespace

std::string HistoryMasking::maskSecretQueryValues(std::string_view url)
{
    if (url.find('?') == std::string_view::npos)
        return std::string(url);
    if (url.find("{{") != std::string_view::npos || !URLText::parse(url)) {
        return maskQuery(url, [](std::string_view name, std::string_view value) {
            return isSecretName(name) && SecretScrubber::isLiteral(value);
        });
    }
    // An empty value has nothing to hide and stays as written.
    return maskQuery(url, [](std::string_view name, std::string_view value) {
        const std::string plainValue = decoded(value);
        return !value.empty() && isSecretName(decoded(name)) && !Interpolator::isSoleReference(plainValue);
    });
}

}  // namespace vellumbry
