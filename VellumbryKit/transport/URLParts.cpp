/*
 * Uses libcurl's own URL parser to reduce a URL to its lower-cased origin, so that two spellings
 * of one origin compare equal.
 */
#include "transport/URLParts.h"

#include "base/ASCIIText.h"

#include <curl/curl.h>

#include <cstdlib>

namespace vellumbry {

std::optional<URLParts> urlParts(const std::string& url)
{
    CURLU* handle = curl_url();
    std::optional<URLParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK
            && curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            parts = URLParts { asciiLowercased(scheme), asciiLowercased(host), std::strtol(port, nullptr, 10) };
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return parts;
}

bool isHTTPScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

} // namespace vellumbry
