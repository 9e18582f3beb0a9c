/*
 * Answers questions about a finished request's headers: the value under a name, whether a name
 * carries a secret, and which bare credentials were sent. The credential list relies on the secret
 * test, which joins a general rule with the names marked during the build.
 */
#include "building/PreparedRequest.h"

#include "building/SecretScrubber.h"
#include "building/TextRules.h"

#include <algorithm>

namespace vellumbry {

std::optional<std::string> PreparedRequest::header(std::string_view name) const
{
    // Searches from the end, so the last of several equal names wins.
    const auto match = std::find_if(headers.rbegin(), headers.rend(),
        [&](const Header& header) { return headerNameEquals(header.name, name); });
    if (match == headers.rend())
        return std::nullopt;
    return match->value;
}

bool PreparedRequest::isSecretHeader(std::string_view name) const
{
    return SecretScrubber::isSecretHeader(name) || secretHeaderNames.contains(text::lowercased(name));
}

std::vector<std::string> PreparedRequest::sentCredentials() const
{
    std::vector<std::string> credentials;
    for (const Header& sent : headers) {
        if (!isSecretHeader(sent.name))
            continue;
        std::string_view value = text::trimWhitespace(sent.value);
        for (const std::string_view scheme : SecretScrubber::authSchemes) {
            if (text::startsWithIgnoringCase(value, scheme)) {
                value = text::trimWhitespace(value.substr(scheme.size()));
                break;
            }
        }
        // An empty credential would be found in any text it is searched for in.
        if (!value.empty())
            credentials.emplace_back(value);
    }
    return credentials;
}

}  // namespace vellumbry
