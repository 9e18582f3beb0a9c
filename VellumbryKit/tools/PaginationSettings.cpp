/*
 * Brings the raw input of a run within its bounds and gives each page mode its fixed texts. make()
 * is where the clamps and defaults come together, falling back on defaultParameter() when no
 * parameter is given. rawValue() and allPageModes together decide which texts pageMode() can turn
 * back into a mode.
 */
#include "tools/PaginationSettings.h"

#include <algorithm>
#include <cmath>

namespace vellumbry {

std::int64_t Pagination::clampPages(std::int64_t pages)
{
    return std::clamp(pages, minPages, maxPages);
}

double Pagination::clampTime(double seconds)
{
    // Comparisons with NaN are false, so std::clamp would hand it back unchanged; the test has to
    // come first.
    if (std::isnan(seconds))
        return minTime;
    return std::clamp(seconds, minTime, maxTime);
}

std::string_view rawValue(PageMode mode)
{
    switch (mode) {
    case PageMode::linkHeader:
        return "linkHeader";
    case PageMode::nextURL:
        return "nextURL";
    case PageMode::cursor:
        return "cursor";
    case PageMode::pageNumber:
        return "pageNumber";
    case PageMode::offset:
        return "offset";
    }
    return {};
}

std::optional<PageMode> pageMode(std::string_view raw)
{
    // The match is exact, case included. A mode missing from allPageModes would have a raw value
    // that cannot be read back.
    for (const PageMode mode : allPageModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

std::string_view title(PageMode mode)
{
    switch (mode) {
    case PageMode::linkHeader:
        return "Link header (rel=\"next\")";
    case PageMode::nextURL:
        return "Next URL in the body";
    case PageMode::cursor:
        return "Cursor in the body";
    case PageMode::pageNumber:
        return "Page numbers";
    case PageMode::offset:
        return "Offset and page size";
    }
    return {};
}

std::string_view defaultParameter(PageMode mode)
{
    switch (mode) {
    case PageMode::cursor:
        return "cursor";
    case PageMode::pageNumber:
        return "page";
    case PageMode::offset:
        return "offset";
    case PageMode::linkHeader:
    case PageMode::nextURL:
        return "";
    }
    return {};
}

PaginationSettings PaginationSettings::make(PageMode mode, std::string nextPath, std::optional<std::string> parameter,
    std::int64_t firstPage, std::int64_t pageSize, std::string itemsPath, std::int64_t maxPages, double timeLimit)
{
    PaginationSettings settings;
    settings.mode = mode;
    settings.nextPath = std::move(nextPath);
    settings.parameter = parameter ? std::move(*parameter) : std::string(defaultParameter(mode));
    // Taken as given, zero and negative numbers included.
    settings.firstPage = firstPage;
    // The offset is this size times the pages fetched, so a size of 0 would ask for offset 0 again
    // and again.
    settings.pageSize = std::max<std::int64_t>(pageSize, 1);
    settings.itemsPath = std::move(itemsPath);
    settings.maxPages = Pagination::clampPages(maxPages);
    settings.timeLimit = Pagination::clampTime(timeLimit);
    return settings;
}

} // namespace vellumbry
