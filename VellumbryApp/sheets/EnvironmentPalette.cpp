/*
 * Keeps the fixed table of environment colours and finds a stored colour's place in it. Both
 * functions share the same numbering, so a picker filled from palette() in order can be set from
 * paletteIndex().
 */
#include "EnvironmentPalette.h"

#include <algorithm>

namespace vellumbry::app::EnvironmentDraft {

const std::vector<std::pair<QString, std::optional<std::string>>>& palette()
{
    static const std::vector<std::pair<QString, std::optional<std::string>>> entries {
        { QStringLiteral("None"), std::nullopt },
        { QStringLiteral("Green"), std::string("#22c55e") },
        { QStringLiteral("Blue"), std::string("#3b82f6") },
        { QStringLiteral("Yellow"), std::string("#f59e0b") },
        { QStringLiteral("Red"), std::string("#ef4444") },
        { QStringLiteral("Purple"), std::string("#a855f7") },
    };
    return entries;
}

// Compares the text exactly: no colour gives 0 and "#22c55e" gives 1, but "#22C55E" gives no
// index.
std::optional<std::size_t> paletteIndex(const std::optional<std::string>& color)
{
    const auto& entries = palette();
    const auto found
        = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.second == color; });
    if (found == entries.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - entries.begin());
}

} // namespace vellumbry::app::EnvironmentDraft
