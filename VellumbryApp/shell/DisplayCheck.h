#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// The one line a start ends with when there is no display to show the window on; none when Qt
// can be started. `variable` reads the environment; `arguments` are the command line's.
std::optional<std::string> missingDisplay(const std::function<std::optional<std::string>(const std::string&)>& variable,
    const std::vector<std::string>& arguments);

// What a start says when Qt could not open the display after all.
inline constexpr const char* displayFailure = "Vellumbry can\u2019t start: the display could not be opened.";

} // namespace vellumbry::app
