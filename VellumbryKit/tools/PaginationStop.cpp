/*
 * Turns the reason a run ended into one sentence. message() switches on the kind and, for the
 * kinds that carry a value, reads it from the variant with the type its factory stored; std::get
 * throws std::bad_variant_access if the two ever disagree. A new kind therefore needs its factory,
 * its value type and its case here to match.
 */
#include "tools/PaginationStop.h"

#include "tools/PaginationSettings.h"
#include "tools/RateLimit.h"
#include "transport/HTTPResponse.h"

#include <fmt/format.h>

#include <limits>

namespace vellumbry {

namespace {

// Decimal units with one decimal, as a file size is written: 209715200 bytes is "209.7 MB".
std::string byteCount(std::int64_t bytes)
{
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
}

// A status beyond the range of int becomes 0 instead of wrapping to an unrelated code: 4294967496
// could otherwise narrow to 200. The sentence still prints the full number.
int statusCode(std::int64_t status)
{
    if (status < std::numeric_limits<int>::min() || status > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(status);
}

} // namespace

std::string PaginationStop::message() const
{
    switch (kind_) {
    case Kind::pageLimit:
        return "Stopped at the " + std::to_string(std::get<std::int64_t>(value_)) + "-page cap.";
    case Kind::httpError: {
        const std::int64_t status = std::get<std::int64_t>(value_);
        return "Stopped: the server answered " + std::to_string(status) + " "
            + HTTPResponse::statusTextFor(statusCode(status)) + ".";
    }
    case Kind::failed:
        return "Stopped: " + std::get<std::string>(value_);
    case Kind::otherHost:
        return "Stopped: the next page is on " + std::get<std::string>(value_)
            + ", another server, so your request’s headers weren’t sent there.";
    case Kind::waitTooLong:
        return "Stopped: the server asked to wait " + RateLimit::countdown(std::get<double>(value_))
            + ", past the time limit.";
    case Kind::noItems: {
        const std::string& path = std::get<std::string>(value_);
        // An empty items path means the body itself, so it is named in words instead of showing
        // empty quotes.
        return "Stopped: no array at “" + (path.empty() ? std::string("the body") : path) + "” to count items.";
    }
    case Kind::lastPage:
        return "Reached the last page.";
    case Kind::timeLimit:
        return "Stopped at the time limit.";
    case Kind::cancelled:
        return "Cancelled.";
    case Kind::repeated:
        return "Stopped: the next page was one already fetched.";
    case Kind::sizeLimit:
        // The limit is a constant, so this kind carries no value, unlike the page cap, which
        // differs from run to run.
        return "Stopped: the pages passed " + byteCount(Pagination::maxBytes) + ".";
    case Kind::tooManyWaits:
        return "Stopped: the server kept answering 429 Too Many Requests.";
    case Kind::notJSON:
        return "Stopped: the page isn’t JSON, so there’s no next link in it.";
    }
    return {};
}

} // namespace vellumbry
