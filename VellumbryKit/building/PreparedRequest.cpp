#include "building/PreparedRequest.h"

#include <algorithm>

namespace vellumbry {

std::optional<std::string> PreparedRequest::header(std::string_view name) const
{
    const auto match = std::find_if(headers.rbegin(), headers.rend(),
        [&](const Header& header) { return headerNameEquals(header.name, name); });
    if (match == headers.rend())
        return std::nullopt;
    return match->value;
}

}  // namespace vellumbry
