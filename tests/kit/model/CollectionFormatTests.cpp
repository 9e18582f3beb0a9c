/*
 * Pins the exact raw text of each collection format and the number of formats, with lookup by raw
 * text sensitive to case, so that "opencollection" finds nothing.
 */
#include "model/CollectionFormat.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(CollectionFormat, RawValuesMatchExactly)
{
    EXPECT_EQ(rawValue(CollectionFormat::openCollection), "openCollection");
    EXPECT_EQ(rawValue(CollectionFormat::bru), "bru");
    EXPECT_EQ(rawValue(CollectionFormat::bundle), "bundle");
    EXPECT_EQ(fromRawValue<CollectionFormat>("bundle"), CollectionFormat::bundle);
    EXPECT_EQ(fromRawValue<CollectionFormat>("opencollection"), std::nullopt);
    EXPECT_EQ(allCases<CollectionFormat>().size(), 3u);
}

}  // namespace
}  // namespace vellumbry
