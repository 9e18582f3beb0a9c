/*
 * Checks that a strip of tabs wider than its space shows arrows and scrolls the chosen tab into
 * view, and that the arrows go again once the row fits. Both tests put a real strip in a shown
 * window, change its width, and let the event loop run before reading the result, because layout
 * and scrolling settle there. Scroll state is read from the strip's one scroll area.
 */
#include "request/TabStrip.h"
#include "widgets/TabButton.h"

#include "support/WaitFor.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::settle;

// Whether the tab is wholly inside the strip's visible part.
bool wholeInView(const TabStrip& strip, const QWidget& tab)
{
    // mapTo needs the viewport to be an ancestor of the tab. A tab with a single pixel column
    // outside counts as not in view.
    const QWidget* viewport = strip.findChild<QScrollArea*>()->viewport();
    const QRect shown(tab.mapTo(viewport, QPoint(0, 0)), tab.size());
    return viewport->rect().contains(shown);
}

TEST(TabStrip, aNarrowStripOffersArrowsAndKeepsTheCurrentTabInView)
{
    QWidget window;
    auto* strip = new TabStrip(&window);
    std::vector<TabButton*> tabs;
    for (const char* title : { "Params", "Body", "Headers", "Auth", "Vars", "Script", "Tests", "Docs", "Settings" }) {
        tabs.push_back(new TabButton(title));
        strip->addTab(tabs.back());
    }
    strip->setGeometry(0, 0, 900, strip->sizeHint().height());
    window.resize(900, 60);
    window.show();
    settle();
    EXPECT_FALSE(strip->overflows());
    EXPECT_FALSE(strip->forwardButton()->isVisible());

    // At 260 the nine tabs no longer fit. The row still stands at its start, so there is nothing
    // to go back to and the last tab is cut off.
    strip->resize(260, strip->height());
    settle();
    ASSERT_TRUE(strip->overflows());
    EXPECT_TRUE(strip->forwardButton()->isVisible());
    EXPECT_FALSE(strip->backButton()->isEnabled());
    EXPECT_FALSE(wholeInView(*strip, *tabs.back()));

    strip->setCurrent(tabs.back());
    settle();
    EXPECT_TRUE(wholeInView(*strip, *tabs.back()));
    EXPECT_TRUE(strip->backButton()->isEnabled());
    EXPECT_FALSE(strip->forwardButton()->isEnabled());
    auto* bar = strip->findChild<QScrollArea*>()->horizontalScrollBar();
    // Choosing the last tab scrolled the row to its end, so one click back must lower this value
    // and enable the forward arrow again.
    const int before = bar->value();
    QTest::mouseClick(strip->backButton(), Qt::LeftButton);
    settle();
    EXPECT_LT(bar->value(), before);
    EXPECT_TRUE(strip->forwardButton()->isEnabled());
    EXPECT_EQ(strip->forwardButton()->focusPolicy(), Qt::NoFocus);
}

// Narrowed until the arrows show, then given back the width the row needs: every tab is in view
// without arrows, as in a strip that had that width from the start.
TEST(TabStrip, theArrowsGoAgainOnceTheRowFitsWithoutThem)
{
    QWidget window;
    auto* strip = new TabStrip(&window);
    for (const char* title : { "Params", "Body", "Headers", "Auth", "Vars", "Script", "Tests", "Docs", "Settings" })
        strip->addTab(new TabButton(title));
    window.resize(900, 60);
    window.show();
    const int needed = strip->neededWidth();
    strip->setGeometry(0, 0, needed, strip->sizeHint().height());
    ASSERT_TRUE(testing::waitForPostedEvents());
    ASSERT_FALSE(strip->overflows()) << "the width it needs is not enough";

    strip->resize(needed - 120, strip->height());
    ASSERT_TRUE(testing::waitFor([&] { return strip->forwardButton()->isVisible(); }));
    strip->resize(needed, strip->height());
    // The result goes unchecked here: after a time-out, the three expectations below tell which
    // part still lags.
    testing::waitFor([&] { return !strip->forwardButton()->isVisible() && !strip->overflows(); });
    EXPECT_FALSE(strip->forwardButton()->isVisible());
    EXPECT_FALSE(strip->backButton()->isVisible());
    EXPECT_FALSE(strip->overflows());
}

} // namespace
} // namespace vellumbry::app
