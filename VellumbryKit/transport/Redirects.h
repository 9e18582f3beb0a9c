#pragma once

#include <optional>
#include <string>

namespace vellumbry {

struct HTTPTransfer;

// Redirects are followed by hand, one hop at a time: which 3xx answers are followed, and what of
// the request goes on to the next hop. A followed 301 or 302 turns a POST, and a 303 anything but
// HEAD, into a GET without body or body headers; 307 and 308 keep the method and body. Only http
// and https are followed; a redirect to another scheme, one past the request's limit, or one the
// request does not follow is returned as the response. The request's secret headers (its
// credentials among them) stay behind when the next hop goes to another origin (scheme, host or
// port), so also from https to http; Basic and Digest challenges are answered for the first hop's
// origin alone (TransferSetup).
//
// Called on the driving thread (see HTTPClient::Engine) once a hop is over.
namespace Redirects {

// Where the hop's response sends the request next, when the request's rules follow it.
std::optional<std::string> target(HTTPTransfer& transfer);
// Makes the transfer's request the next hop's, to `next`; the hop's time counts towards the
// result's.
void follow(HTTPTransfer& transfer, const std::string& next);

} // namespace Redirects

} // namespace vellumbry
