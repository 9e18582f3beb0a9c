/*
 * Takes URL text apart by hand where the spelling must survive, and uses libcurl's URL parser
 * where a reference has to be resolved or brought into one form. Both paths first let
 * URLText::parse reject unfit text. The first then cuts off scheme, user info, host and port in
 * turn, while the second loads a libcurl handle and reads the whole URL back.
 */
#include "tools/WebURL.h"

#include "building/URLText.h"

#include <curl/curl.h>

#include <memory>

namespace vellumbry {

namespace {

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// RFC 3986, section 3.1: the scheme ends at the first ":" and comes before any "/", "?" or "#".
std::optional<std::string> schemeOf(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    // A colon that belongs to a later part is caught here, because a character before it can't
    // stand in a scheme: "/a:b" fails at its slash.
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0))
            return std::nullopt;
    }
    return std::string(url.substr(0, colon));
}

struct CurlURL {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle { curl_url(), &curl_url_cleanup };

    bool set(std::string_view url)
    {
        const std::string text(url);
        // libcurl reads a relative URL against the one the handle already holds, so a second call
        // on the same handle resolves a reference. The flag admits schemes that libcurl can't
        // transfer itself.
        return handle && curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }

    std::optional<std::string> text() const
    {
        char* out = nullptr;
        if (curl_url_get(handle.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out)
            return std::nullopt;
        std::string result(out);
        curl_free(out);
        return result;
    }
};

} // namespace

std::optional<WebURL::Origin> WebURL::origin(std::string_view url)
{
    if (!URLText::parse(url))
        return std::nullopt;
    Origin origin;
    origin.scheme = schemeOf(url);
    std::string_view rest = url.substr(origin.scheme ? origin.scheme->size() + 1 : 0);
    if (!rest.starts_with("//"))
        return origin;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user info, so "a@b@host" leaves "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view port;
    if (authority.starts_with('[')) {
        // An IPv6 address has colons of its own, so the port is looked for after the "]":
        // "[::1]:8080" gives the host "[::1]" and the port text ":8080".
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        origin.host = std::string(authority.substr(0, close + 1));
        port = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        origin.host = std::string(authority.substr(0, colon));
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (port.starts_with(':'))
        port.remove_prefix(1);
    if (port.empty())
        return origin;
    // Five digits at most keep the sum below 100000, so it can't overflow a long.
    if (port.size() > 5)
        return std::nullopt;
    long number = 0;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    origin.port = number;
    return origin;
}

std::string WebURL::host(std::string_view url)
{
    const std::optional<Origin> parts = origin(url);
    if (!parts || !parts->host)
        return {};
    return *parts->host;
}

std::optional<std::string> WebURL::resolve(std::string_view reference, std::string_view base)
{
    if (!URLText::parse(reference) || !URLText::parse(base))
        return std::nullopt;
    CurlURL url;
    if (!url.set(base) || !url.set(reference))
        return std::nullopt;
    return url.text();
}

std::string WebURL::absoluteText(std::string_view url)
{
    CurlURL parsed;
    if (!URLText::parse(url) || !parsed.set(url))
        return std::string(url);
    return parsed.text().value_or(std::string(url));
}

} // namespace vellumbry
