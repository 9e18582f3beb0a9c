/*
 * Checks where windows are placed on the screens at hand and how their frames are stored between
 * launches. The placement tests pass plain rectangles in and compare the rectangle that comes out,
 * so they need no display. The storage test writes frames through one Settings object and reads
 * them back through a second one on the same file.
 */
#include "AppFakes.h"

#include "Settings.h"
#include "WindowFrames.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

const QRect laptop(0, 0, 1366, 740);
const QRect wide(1366, -200, 2560, 1400); // a second screen to the right, standing higher
const QSize smallest(980, 560);

TEST(WindowPlacement, aFirstWindowHasItsDefaultSizeAsFarAsTheScreenHasRoomInTheMiddle)
{
    // Centred: (1600 - 1320) / 2 = 140 from the left and (1000 - 820) / 2 = 90 from the top.
    EXPECT_EQ(WindowPlacement::firstFrame(QSize(1320, 820), QRect(0, 0, 1600, 1000)), QRect(140, 90, 1320, 820));
    // The height is cut from 820 to 740, which leaves no room above; the width still fits, so x is
    // (1366 - 1320) / 2 = 23.
    EXPECT_EQ(WindowPlacement::firstFrame(QSize(1320, 820), laptop), QRect(23, 0, 1320, 740));
    // Twice the scale on a 1600 × 1000 display: 800 × 500 of room, beside a panel on the left.
    EXPECT_EQ(WindowPlacement::firstFrame(QSize(1320, 820), QRect(40, 0, 760, 500)), QRect(40, 0, 760, 500));
    EXPECT_EQ(WindowPlacement::fittedMinimum(smallest, QRect(40, 0, 760, 500)), QSize(760, 500));
    EXPECT_EQ(WindowPlacement::fittedMinimum(smallest, laptop), smallest);
}

TEST(WindowPlacement, aFrameFromAnEarlierLaunchIsPulledBackOntoTheScreensThereAreNow)
{
    struct Case {
        const char* what;
        QRect saved;
        std::vector<QRect> areas;
        QRect placed;
    };
    // Worked cases: the frame over the right edge ends at 1900, 534 past 1366, so x goes from 900
    // to 366. The one across two screens has 366 columns on the laptop and 634 on the wide screen,
    // so it moves to x = 1366. The last grows to 980 × 560 before it is moved.
    const Case cases[] = {
        { "on the screen, where it was", QRect(100, 50, 1400, 900), { QRect(0, 0, 1600, 1000) },
            QRect(100, 50, 1400, 900) },
        { "on the second screen, where it was", QRect(2000, 0, 1400, 900), { laptop, wide },
            QRect(2000, 0, 1400, 900) },
        { "the second screen is gone", QRect(2000, 0, 1400, 900), { laptop }, QRect(0, 0, 1366, 740) },
        { "hanging over the right edge", QRect(900, 100, 1000, 600), { laptop }, QRect(366, 100, 1000, 600) },
        { "above the screen's top", QRect(100, -300, 1000, 600), { laptop }, QRect(100, 0, 1000, 600) },
        { "across two screens: onto the one it overlaps most", QRect(1000, 0, 1000, 600), { laptop, wide },
            QRect(1366, 0, 1000, 600) },
        { "larger than the screen now", QRect(0, 0, 2640, 1640), { QRect(0, 0, 800, 500) }, QRect(0, 0, 800, 500) },
        { "made smaller than its smallest by hand", QRect(-500, 10, 300, 200), { laptop }, QRect(0, 10, 980, 560) },
    };
    for (const Case& each : cases)
        EXPECT_EQ(WindowPlacement::restoredFrame(each.saved, each.areas, smallest), each.placed) << each.what;
}

TEST(WindowFrames, framesAreKeptByWindowAndWhatIsNoFrameIsIgnored)
{
    AppHarness harness;
    Settings settings(harness.settingsFile());
    WindowFrames frames(settings);
    EXPECT_FALSE(frames.frame(QStringLiteral("main")));
    frames.remember(QStringLiteral("main"), { QRect(10, 20, 1400, 900), true });
    frames.remember(QStringLiteral("settings"), { QRect(30, 40, 580, 700), false });

    // The first Settings is still alive here, so the frames must have reached the file without
    // waiting for its destructor.
    Settings reread(harness.settingsFile());
    WindowFrames kept(reread);
    EXPECT_EQ(kept.frame(QStringLiteral("main")), (WindowFrame { QRect(10, 20, 1400, 900), true }));
    EXPECT_EQ(kept.frame(QStringLiteral("settings")), (WindowFrame { QRect(30, 40, 580, 700), false }));

    // Not a frame: a string, a width of zero, a fractional x, an object without y.
    for (const QJsonValue& stored : { QJsonValue(QStringLiteral("1400x900")),
             QJsonValue(QJsonObject { { "x", 0 }, { "y", 0 }, { "width", 0 }, { "height", 900 } }),
             QJsonValue(QJsonObject { { "x", 0.5 }, { "y", 0 }, { "width", 1400 }, { "height", 900 } }),
             QJsonValue(QJsonObject { { "x", 0 }, { "width", 1400 }, { "height", 900 } }) }) {
        // The same object returned a frame for this key above, so it must notice the new value and
        // not repeat its earlier answer.
        reread.set(QStringLiteral("windowFrame:main"), stored);
        EXPECT_FALSE(kept.frame(QStringLiteral("main")));
    }
}

} // namespace
} // namespace vellumbry::app::testing
