#pragma once

#include <exception>
#include <string>

namespace vellumbry {

// How the API tools read an error thrown by a send.
struct SendFailure {
    // The send was cancelled: by its caller or by the transport.
    static bool isCancellation(const std::exception_ptr& error);
    // The sentence shown for a send that brought no answer: the transport's own words.
    static std::string message(const std::exception_ptr& error);
};

} // namespace vellumbry
