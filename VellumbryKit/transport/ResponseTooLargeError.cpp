/*
 * Puts the limit into the message as a readable size and moves the partial response, body
 * included, into shared storage.
 */
#include "transport/ResponseTooLargeError.h"

#include "base/ByteCount.h"

namespace vellumbry {

ResponseTooLargeError::ResponseTooLargeError(HTTPResponse partial, std::size_t limit)
    : std::runtime_error(
        "The response is larger than " + binaryByteCount(limit) + ", so Vellumbry stopped reading it there.")
    , response_(std::make_shared<HTTPResponse>(std::move(partial)))
    , limit_(limit)
{
}

} // namespace vellumbry
