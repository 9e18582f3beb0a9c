#include "tools/PaginationResult.h"

#include "tools/RateLimit.h"

#include <fmt/format.h>

namespace vellumbry {

std::optional<std::int64_t> PaginationResult::itemCount() const
{
    std::optional<std::int64_t> total;
    for (const FetchedPage& page : pages) {
        if (page.items)
            total = total.value_or(0) + *page.items;
    }
    return total;
}

std::string PaginationResult::summary() const
{
    return counts() + ". " + stop.message();
}

std::string PaginationResult::counts() const
{
    std::string text = std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages");
    if (const std::optional<std::int64_t> items = itemCount())
        text += ", " + std::to_string(*items) + (*items == 1 ? " item" : " items");
    text += fmt::format(" in {:.1f} s", elapsed);
    // The wait reads as the countdown the sheet showed while the run waited, rounded up like it:
    // the seconds the server asked for, which may read longer than the run when they were fractions.
    if (waited > 0)
        text += " (waited " + RateLimit::countdown(waited) + " for the rate limit)";
    return text;
}

} // namespace vellumbry
