#pragma once

#include "transport/HTTPResponse.h"

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace vellumbry {

// A response body passed the client's size limit, counted after decoding, and the transfer
// stopped there. It carries what arrived, with the body cut at the limit, so that the caller
// can still show it. Copies of the error (an exception_ptr makes one) share that response.
class ResponseTooLargeError : public std::runtime_error {
public:
    ResponseTooLargeError(HTTPResponse partial, std::size_t limit);

    const HTTPResponse& response() const { return *response_; }
    // Moves the response out for the one caller that keeps it, sparing a copy of the body;
    // every copy of the error is left with an empty one.
    HTTPResponse takeResponse() { return std::move(*response_); }
    std::size_t limit() const { return limit_; }

private:
    std::shared_ptr<HTTPResponse> response_;
    std::size_t limit_;
};

} // namespace vellumbry
