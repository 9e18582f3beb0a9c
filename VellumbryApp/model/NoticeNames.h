#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry::app {

// Names as a notice quotes them. A notice is a short line at the bottom of the window, so a long
// name is cut after its first `noticeNameLength` characters (whole user-perceived characters, an
// emoji with its modifiers being one) and ends in "…".
constexpr std::size_t noticeNameLength = 40;
std::string noticeName(std::string_view name);
// The same in curly quotes: “name”.
std::string quotedNoticeName(std::string_view name);

} // namespace vellumbry::app
