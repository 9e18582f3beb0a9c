/*
 * Decides after each hop whether its response leads to another, and if so rewrites the transfer in
 * place for it. The target is asked for first, and its result is what the second step is given.
 * Both read the finished hop from the curl handle, so they must run before the handle is used for
 * the next one.
 */
#include "transport/Redirects.h"

#include "base/ASCIIText.h"
#include "transport/HTTPTransfer.h"

#include <curl/curl.h>

#include <string_view>

namespace vellumbry::Redirects {

namespace {

// The headers that describe a body: they go when a redirect drops the body.
bool isBodyHeader(std::string_view name)
{
    const auto lower = asciiLowercased(name);
    return lower == "content-type" || lower == "content-length" || lower == "content-encoding"
        || lower == "content-language" || lower == "content-location";
}

double hopSeconds(HTTPTransfer& transfer)
{
    curl_off_t total = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_TOTAL_TIME_T, &total);
    // libcurl counts in microseconds: 1,500,000 becomes 1.5.
    return static_cast<double>(total) / 1e6;
}

} // namespace

std::optional<std::string> target(HTTPTransfer& transfer)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    // The hop count includes the current one, starting at 1. With a limit of 2, hops 1 and 2 may
    // redirect and the third response is returned; with 0 none is followed.
    if (!transfer.request.followRedirects || transfer.hops > transfer.request.maxRedirects)
        return std::nullopt;
    char* location = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr)
        return std::nullopt;
    // The string belongs to the curl handle, so it is copied.
    const std::string next(location);
    const auto parts = urlParts(next);
    // A redirect to any other scheme is handed back as the response.
    if (!parts || !isHTTPScheme(parts->scheme))
        return std::nullopt;
    return next;
}

void follow(HTTPTransfer& transfer, const std::string& next)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.earlierHopsSeconds += hopSeconds(transfer);

    // A PUT answered with 301 or 302 stays a PUT and keeps its body.
    const bool toGET = (status == 303 && transfer.method != "HEAD")
        || ((status == 301 || status == 302) && transfer.method == "POST");
    if (toGET) {
        transfer.method = "GET";
        transfer.body.reset();
        std::erase_if(transfer.headers, [](const Header& h) { return isBodyHeader(h.name); });
    }
    // This is a reference into the transfer, so the origins must be compared before the parts are
    // replaced below.
    const auto& from = transfer.parts;
    const auto to = urlParts(next);
    // Credentials and other secrets never go to another origin, nor from https to http.
    if (!from || !to || from != to) {
        std::erase_if(transfer.headers, [&](const Header& h) { return transfer.request.isSecretHeader(h.name); });
    }
    transfer.url = next;
    transfer.parts = to;
}

} // namespace vellumbry::Redirects
