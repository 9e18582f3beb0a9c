/*
 * Sorts a mixed list of names with localizedStandardCompare and checks that case is ignored and
 * digit runs compare by value, so a2 comes before a10 and item 9 before Item 10.
 */
#include "base/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellumbry {
namespace {

TEST(LocalizedCompare, IgnoresCaseAndReadsDigitRunsAsNumbers)
{
    std::vector<std::string> names { "Prod.yml", "Item 10", "dev.yml", "item 9", "10-local.yml", "a2", "a10" };
    std::stable_sort(names.begin(), names.end(),
        [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(names,
        (std::vector<std::string> { "10-local.yml", "a2", "a10", "dev.yml", "item 9", "Item 10", "Prod.yml" }));
    EXPECT_EQ(localizedStandardCompare("same", "same"), 0);
}

}  // namespace
}  // namespace vellumbry
