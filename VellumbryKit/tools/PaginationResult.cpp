#include "tools/PaginationResult.h"

#include <fmt/format.h>

#include <algorithm>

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
    // In the run's own unit and rounding, and never more than the whole run took: a wait asked
    // for in fractions of a second reads as a part of the time, not as a rounded-up countdown.
    if (waited > 0)
        text += fmt::format(" (waited {:.1f} s for the rate limit)", std::min(waited, elapsed));
    return text;
}

} // namespace vellumbry
