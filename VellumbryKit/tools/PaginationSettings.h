#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// The limits of Fetch All Pages and the note its sheet shows.
namespace Pagination {

inline constexpr std::int64_t minPages = 1;
inline constexpr std::int64_t maxPages = 1000;
inline constexpr std::int64_t defaultPages = 100;
inline constexpr double minTime = 10;
inline constexpr double maxTime = 3600;
inline constexpr double defaultTime = 300;
// Waits for one page (the server answering 429 or 503 each time) before the run gives up.
inline constexpr int maxWaits = 5;
// The summed page bodies a run keeps in memory at most.
inline constexpr std::int64_t maxBytes = 200LL * 1024 * 1024;

inline constexpr std::string_view note
    = "Follows a Link header (rel=\"next\"), a next URL or cursor in the body, or page and offset numbers. It stops "
      "at the page cap or time limit, waits when the server says to slow down, and only follows pages on the same "
      "host.";

std::int64_t clampPages(std::int64_t pages);
// A value that is not a number becomes the lower bound.
double clampTime(double seconds);

} // namespace Pagination

// How the next page is found.
enum class PageMode { linkHeader, nextURL, cursor, pageNumber, offset };

inline constexpr std::array<PageMode, 5> allPageModes { PageMode::linkHeader, PageMode::nextURL, PageMode::cursor,
    PageMode::pageNumber, PageMode::offset };

std::string_view rawValue(PageMode mode);
std::optional<PageMode> pageMode(std::string_view rawValue);
std::string_view title(PageMode mode);
// "cursor", "page", "offset", or empty for the modes that take the next URL as it comes.
std::string_view defaultParameter(PageMode mode);

// What one run is asked to do, after the clamps and defaults.
struct PaginationSettings {
    PageMode mode = PageMode::linkHeader;
    std::string nextPath; // JSON path of the next URL or of the cursor
    std::string parameter; // query parameter of the cursor, page number or offset
    std::int64_t firstPage = 1;
    std::int64_t pageSize = 1; // at least 1
    std::string itemsPath; // JSON path of the items; empty means the body itself
    std::int64_t maxPages = Pagination::defaultPages;
    double timeLimit = Pagination::defaultTime;

    // Without a parameter the mode's default is taken; a given one stays, even empty.
    static PaginationSettings make(PageMode mode, std::string nextPath, std::optional<std::string> parameter,
        std::int64_t firstPage, std::int64_t pageSize, std::string itemsPath, std::int64_t maxPages, double timeLimit);

    friend bool operator==(const PaginationSettings&, const PaginationSettings&) = default;
};

} // namespace vellumbry
