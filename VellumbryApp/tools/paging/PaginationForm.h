#pragma once

#include "tools/PaginationResult.h"
#include "tools/PaginationSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vellumbry::app {

// What the form of the Fetch All Pages sheet holds, as the user set it; lives as long as the
// sheet is shown. The settings of a run are made from it.
struct PaginationForm {
    PageMode mode = PageMode::linkHeader;
    std::string nextPath = "next";
    std::string parameter;
    std::int64_t firstPage = 1;
    std::int64_t pageSize = 100;
    std::string itemsPath;
    double maxPages = 100; // as the slider sets it
    double minutes = 5;

    // The user picked another mode: the query parameter becomes that mode's usual name; the
    // other fields keep what was typed.
    void changeMode(PageMode newMode);

    // An empty parameter field takes the mode's default name; one of spaces is sent as it is.
    PaginationSettings settings() const;

    // CSV rows come from the items path, or without one from the pages that are arrays as a
    // whole: those the run counted items in when it ran without a path too.
    bool canExportCSV(const PaginationResult& result, std::string_view runItemsPath) const;

    friend bool operator==(const PaginationForm&, const PaginationForm&) = default;
};

// Which rows the form shows for a mode, and what they say.
namespace PaginationFormRows {

bool showsNextPath(PageMode mode);
bool showsParameter(PageMode mode);
bool showsFirstPage(PageMode mode);
bool showsPageSize(PageMode mode);
// "Next URL path" or "Cursor path".
std::string_view nextPathLabel(PageMode mode);
// "links.next" or "meta.next_cursor".
std::string_view nextPathPrompt(PageMode mode);
// "cursor", "page" or "offset".
std::string_view parameterPrompt(PageMode mode);

inline constexpr std::string_view itemsPrompt = "data (the array in each page; empty for the whole body)";

// The time limits offered, by title and minutes.
inline constexpr std::array<std::pair<std::string_view, double>, 5> timeLimits { {
    { "1 minute", 1 },
    { "5 minutes", 5 },
    { "15 minutes", 15 },
    { "30 minutes", 30 },
    { "1 hour", 60 },
} };

} // namespace PaginationFormRows

} // namespace vellumbry::app
