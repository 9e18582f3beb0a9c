#pragma once

#include "widgets/ThemeColor.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumbry::app {

// The tints of the tray panel's rows, taken from the four method colours: a method upper-cased
// ("patch" is tinted like "PUT", any other method like "PATCH").
ThemeColor panelMethodColor(std::string_view method);

// A status: 2xx the GET colour, 3xx the PUT colour, 4xx the POST colour, anything else and a
// failed send the DELETE colour.
ThemeColor panelStatusColor(std::optional<std::int64_t> status, bool failed);

} // namespace vellumbry::app
