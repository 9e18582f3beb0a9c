/*
 * Lists the folder only as far as the first name without a leading dot, using error codes so that
 * a failed listing gives none instead of throwing.
 */
#include "VisibleEntries.h"

#include <system_error>

namespace vellumbry::app {

std::optional<bool> hasVisibleEntry(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->path().filename().string().starts_with("."))
            return true;
    }
    if (error)
        return std::nullopt;
    return false;
}

}  // namespace vellumbry::app
