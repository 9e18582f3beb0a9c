#pragma once

#include <cstddef>

namespace vellumbry {

struct HTTPTransfer;

// Reads a hop's answer as libcurl hands it over: header lines into blocks (the last final block
// is the response's head), the body into the transfer within the request's own cap and the
// client's response limit, and the events of an event stream to the send's handler as they
// complete. A failure is left in the transfer for the hop's end to report.
//
// libcurl calls these on the driving thread (see HTTPClient::Engine), inside curl_multi_perform;
// `finishReading` runs there when the hop's result is put together.
namespace ResponseReading {

// CURLOPT_HEADERFUNCTION, with the transfer as its data.
std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_WRITEFUNCTION, with the transfer as its data.
std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* transfer);
// The events the end of the stream completes, kept with the others.
void finishReading(HTTPTransfer& transfer);

} // namespace ResponseReading

} // namespace vellumbry
