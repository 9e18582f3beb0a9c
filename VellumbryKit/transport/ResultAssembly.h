#pragma once

#include "transport/HTTPResponse.h"
#include "transport/URLError.h"

#include <curl/curl.h>

namespace vellumbry {

struct HTTPTransfer;

// Puts together what a send gives its caller once its last hop is over: the response with its
// combined headers, body, events, sizes, address, HTTP version and timing, or the error that
// says why there is none.
//
// Called on the driving thread (see HTTPClient::Engine), while the transfer still holds the
// last hop's easy handle.
namespace ResultAssembly {

// The last hop's response; its body and events move out of the transfer.
HTTPResponse response(HTTPTransfer& transfer);
// The server answered, but not with an HTTP status line (libcurl refuses HTTP/0.9).
bool answeredWithoutHTTP(const HTTPTransfer& transfer, CURLcode result);
// What a failed hop says to the user.
URLError failure(HTTPTransfer& transfer, CURLcode result);

} // namespace ResultAssembly

} // namespace vellumbry
