#pragma once

#include <string_view>

namespace vellumbry {

// The order a file manager lists names in: letter case and accents only break ties, runs of
// digits compare by their numeric value ("item 9" before "Item 10"). Negative, zero or positive.
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace vellumbry
