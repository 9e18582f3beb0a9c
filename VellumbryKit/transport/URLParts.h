#pragma once

#include <optional>
#include <string>

namespace vellumbry {

// The parts of a URL that decide where a request goes.
struct URLParts {
    std::string scheme;
    std::string host;
    long port = 0;

    // Same scheme, host and port: the same origin.
    friend bool operator==(const URLParts&, const URLParts&) = default;
};

// Scheme and host lower-cased, the port filled in from the scheme; none for what libcurl does not
// read as a URL.
std::optional<URLParts> urlParts(const std::string& url);

bool isHTTPScheme(const std::string& scheme);

} // namespace vellumbry
