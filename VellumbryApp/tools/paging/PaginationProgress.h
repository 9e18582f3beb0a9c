#pragma once

#include "tools/Paginator.h"
#include "tools/RateLimitReading.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vellumbry::app {

// How far the current run of the Fetch All Pages sheet has come, from the events it reported.
// Main-thread state of the sheet; a new run starts from a fresh value.
struct PaginationProgress {
    std::int64_t fetched = 0;
    std::int64_t items = 0;
    std::optional<Instant> waitingUntil;
    std::string waitingWhy;
    std::optional<RateLimitReading> rate;

    // Applies one event; a page also ends the wait before it.
    void apply(const PaginationEvent& event);

    // "2 pages, 40 items (cap 100)": the items only once some were counted.
    QString label(std::int64_t cap) const;
    // "<why> Waiting 0:30 before the next request." while the wait lasts at that moment; none
    // once its end has passed or when there is no wait.
    std::optional<QString> waitingLine(Instant now) const;

    friend bool operator==(const PaginationProgress&, const PaginationProgress&) = default;
};

} // namespace vellumbry::app
