#pragma once

#include "tools/PaginationStop.h"
#include "tools/RateLimitReading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// One page a run received.
struct FetchedPage {
    std::int64_t number = 0; // from 1
    std::int64_t status = 0;
    std::string body; // as received
    std::optional<std::int64_t> items; // elements of the array at the items path

    friend bool operator==(const FetchedPage&, const FetchedPage&) = default;
};

// The outcome of one Fetch All Pages run.
struct PaginationResult {
    std::vector<FetchedPage> pages;
    PaginationStop stop = PaginationStop::of(PaginationStop::Kind::lastPage);
    double elapsed = 0; // seconds from start to end
    double waited = 0; // seconds the run waited because the server asked it to
    std::optional<RateLimitReading> lastRate;

    // The sum of the item counts, none when no page has one.
    std::optional<std::int64_t> itemCount() const;
    // For instance "3 pages, 250 items in 2.4 s. Reached the last page."
    std::string summary() const;
    // The summary without its stop message, for a view that shows that message on its own line:
    // "3 pages, 250 items in 2.4 s".
    std::string counts() const;

    friend bool operator==(const PaginationResult&, const PaginationResult&) = default;
};

} // namespace vellumbry
