#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// The few URL operations the API tools need beyond the text rules of URLText: the origin of
// an absolute URL, and reference resolution. Pure functions.
struct WebURL {
    // Scheme, host and explicit port as written; each absent when the URL has none.
    struct Origin {
        std::optional<std::string> scheme;
        std::optional<std::string> host;
        std::optional<long> port;
    };

    // None when the text is not a URL reference.
    static std::optional<Origin> origin(std::string_view url);
    // The host as written, or the empty text when the URL has none.
    static std::string host(std::string_view url);
    // The reference resolved against the base (RFC 3986, section 5), in absolute form; none
    // when either is not a URL reference or the result is not absolute.
    static std::optional<std::string> resolve(std::string_view reference, std::string_view base);
    // The absolute text form that resolution also gives, so that URL texts compare alike; the
    // text unchanged when it is not an absolute URL.
    static std::string absoluteText(std::string_view url);
};

} // namespace vellumbry
