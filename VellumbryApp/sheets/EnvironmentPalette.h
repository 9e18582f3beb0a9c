#pragma once

#include "EnvironmentDraft.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::app::EnvironmentDraft {

// The colours the environments sheet offers, in order: the title and the colour stored ("None"
// stores none).
const std::vector<std::pair<QString, std::optional<std::string>>>& palette();
// The palette entry of a stored colour; none for a colour that is not one of them.
std::optional<std::size_t> paletteIndex(const std::optional<std::string>& color);

} // namespace vellumbry::app::EnvironmentDraft
