/*
 * Turns the raw form values into run settings and decides which fields a page mode needs and
 * whether CSV can be exported.
 */
#include "PaginationForm.h"

#include <cmath>
#include <optional>

namespace vellumbry::app {

void PaginationForm::changeMode(PageMode newMode)
{
    mode = newMode;
    parameter = std::string(defaultParameter(newMode));
}

PaginationSettings PaginationForm::settings() const
{
    // Left unset for an empty field, so that the settings can tell it from a typed name.
    std::optional<std::string> given;
    if (!parameter.empty())
        given = parameter;
    // The slider gives whole numbers; anything else is cut, never rounded up past the cap.
    const auto cap = std::isfinite(maxPages) ? static_cast<std::int64_t>(std::trunc(maxPages)) : Pagination::maxPages;
    // A cap of 99.9 becomes 99, and an infinite or NaN one the largest allowed. The time limit
    // goes over in seconds: 5 minutes become 300.
    return PaginationSettings::make(
        mode, nextPath, std::move(given), firstPage, pageSize, itemsPath, cap, minutes * 60);
}

namespace {

bool isBlank(std::string_view path)
{
    // True for an empty path too, since nothing is found in it.
    return path.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

bool PaginationForm::canExportCSV(const PaginationResult& result, std::string_view runItemsPath) const
{
    if (!isBlank(itemsPath))
        return true;
    // A run made with a path counted items at that path, so its count says nothing about
    // whole-body arrays once the field is cleared.
    return isBlank(runItemsPath) && result.itemCount().has_value();
}

namespace PaginationFormRows {

bool showsNextPath(PageMode mode)
{
    return mode == PageMode::nextURL || mode == PageMode::cursor;
}

bool showsParameter(PageMode mode)
{
    return mode == PageMode::cursor || mode == PageMode::pageNumber || mode == PageMode::offset;
}

bool showsFirstPage(PageMode mode)
{
    return mode == PageMode::pageNumber;
}

bool showsPageSize(PageMode mode)
{
    return mode == PageMode::offset;
}

std::string_view nextPathLabel(PageMode mode)
{
    return mode == PageMode::cursor ? "Cursor path" : "Next URL path";
}

std::string_view nextPathPrompt(PageMode mode)
{
    return mode == PageMode::cursor ? "meta.next_cursor" : "links.next";
}

std::string_view parameterPrompt(PageMode mode)
{
    return defaultParameter(mode);
}

} // namespace PaginationFormRows

} // namespace vellumbry::app
