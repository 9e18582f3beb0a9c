/*
 * Sorts a stored exception by rethrowing it and letting the catch clauses pick out its type, so
 * the pointer passed in must hold an exception and not be null.
 */
#include "tools/SendFailure.h"

#include "base/Cancellation.h"

namespace vellumbry {

bool SendFailure::isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string SendFailure::message(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "The request failed.";
    }
}

} // namespace vellumbry
