#include "request/SplitGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vellumbry::app {
namespace {

TEST(SplitGeometry, theLeftPaneIsClampedBetweenItsMinimumAndTheRoomTheRightOneLeaves)
{
    struct Case {
        double fraction;
        int total;
        int left;
        int least = SplitGeometry::leftMin; // what the left pane's row of tabs needs
    };
    const std::vector<Case> cases {
        { 0.5, 1000, 500 },
        { 0.9, 1000, 679 }, // 1000 - 320 - 1
        { 0.1, 1000, 380 },
        { 0.9, 600, 380 },
        { 0.1, 600, 380 },
        { 0.5, 0, 380 }, // not measured yet
        // Tabs that need 440: kept in view beside the response, as far as it keeps its 320.
        { 0.5, 820, 440, 440 },
        { 0.6, 820, 492, 440 },
        { 0.5, 760, 439, 440 },
        { 0.5, 600, 380, 440 },
        { 0.5, 0, 380, 440 },
    };
    for (const Case& layout : cases)
        EXPECT_EQ(SplitGeometry::leftWidth(layout.fraction, layout.total, layout.least), layout.left)
            << layout.fraction << " of " << layout.total << " needing " << layout.least;
}

TEST(SplitGeometry, dragsAndStepsStoreTheClampedPosition)
{
    EXPECT_DOUBLE_EQ(SplitGeometry::draggedFraction(0.5, 500, 4000, 1000), 0.679);
    EXPECT_DOUBLE_EQ(SplitGeometry::draggedFraction(0.5, 500, -4000, 1000), 0.38);
    EXPECT_DOUBLE_EQ(SplitGeometry::draggedFraction(0.5, 500, 25, 1000), 0.525);
    // Before the first measurement nothing moves.
    EXPECT_DOUBLE_EQ(SplitGeometry::draggedFraction(0.5, 380, 200, 0), 0.5);
    EXPECT_DOUBLE_EQ(SplitGeometry::steppedFraction(0.5, +1, 0), 0.5);

    double fraction = 0.5;
    for (int step = 0; step < 10; ++step)
        fraction = SplitGeometry::steppedFraction(fraction, +1, 1000);
    EXPECT_DOUBLE_EQ(fraction, 0.679);
    EXPECT_EQ(SplitGeometry::percentText(fraction), QStringLiteral("67 percent"));
    EXPECT_DOUBLE_EQ(SplitGeometry::steppedFraction(0.5, -1, 1000), 0.45);

    // A value a screen reader sets is clamped as a drag is, and asks for nothing before the
    // width is known or when it is no number.
    EXPECT_DOUBLE_EQ(SplitGeometry::chosenFraction(0.5, 0.6, 1000), 0.6);
    EXPECT_DOUBLE_EQ(SplitGeometry::chosenFraction(0.5, 1.0, 1000), 0.679);
    EXPECT_DOUBLE_EQ(SplitGeometry::chosenFraction(0.5, 0.0, 1000), 0.38);
    EXPECT_DOUBLE_EQ(SplitGeometry::chosenFraction(0.5, 0.6, 0), 0.5);
    EXPECT_DOUBLE_EQ(SplitGeometry::chosenFraction(0.5, std::numeric_limits<double>::quiet_NaN(), 1000), 0.5);

    // Narrower than the tabs need, a drag stops where they still stand in view.
    EXPECT_DOUBLE_EQ(SplitGeometry::draggedFraction(0.6, 600, -4000, 1000, 450), 0.45);
}

TEST(SplitGeometry, bothPanesFitOnlyFromTheirMinimumsAndTheDividerOn)
{
    EXPECT_FALSE(SplitGeometry::fits(700));
    EXPECT_TRUE(SplitGeometry::fits(701));
    EXPECT_FALSE(SplitGeometry::fits(0));
}

TEST(SplitGeometry, aStoredValueThatIsNoFractionReadsAsTheDefault)
{
    for (const double stored :
        { 0.0, 1.0, -0.2, 7.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_DOUBLE_EQ(SplitGeometry::sanitized(stored), 0.5) << stored;
    EXPECT_DOUBLE_EQ(SplitGeometry::sanitized(0.3), 0.3);
}

} // namespace
} // namespace vellumbry::app
