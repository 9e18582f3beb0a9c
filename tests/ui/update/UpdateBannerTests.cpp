/*
 * Follows an offer through UpdateBanner from show to finish or withdraw, with a fake badge and a
 * list in place of the real announcer. No test opens a window, so what is checked is the banner's
 * own state: the offer, the badge, the announcement, the offerChanged signal and the answer.
 * Showing sets these up, finishing clears them and then answers, and withdrawing clears them
 * without an answer.
 */
#include "update-banner/UpdateBanner.h"

#include "UpdateTestSupport.h"

#include <QMainWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::FakeBadge;
using testing::offer;

class UpdateBannerState : public ::testing::Test {
protected:
    // The badge and the list are declared before the banner because it is built from both, and
    // they outlive it on destruction.
    std::shared_ptr<FakeBadge> badge = std::make_shared<FakeBadge>();
    std::vector<QString> announced;
    UpdateBanner banner { badge, [this](const QString& text) { announced.push_back(text); } };
    std::vector<std::pair<int, UpdateBannerChoice>> answers;
    // The number tells which offer's handler ran, which the choice alone can't.
    UpdateBanner::Handler handler(int which)
    {
        return [this, which](UpdateBannerChoice choice) { answers.emplace_back(which, choice); };
    }
};

TEST_F(UpdateBannerState, showingBadgesAndAnnouncesFinishingClearsAndAnswersLast)
{
    // The checks in this handler count only if it runs; the comparison of answers after finish
    // proves that it did, and just once.
    banner.show(offer(), [this](UpdateBannerChoice choice) {
        // By the time the answer arrives the offer is over and the badge gone.
        EXPECT_FALSE(banner.offer().has_value());
        EXPECT_EQ(badge->label(), std::nullopt);
        answers.emplace_back(1, choice);
    });
    EXPECT_EQ(banner.offer(), offer());
    EXPECT_EQ(badge->label(), QStringLiteral("1"));
    EXPECT_TRUE(banner.badgeIsOurs());
    EXPECT_EQ(
        announced, std::vector<QString> { "Vellumbry 1.2 is available. The update bar is at the top of the window." });

    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(answers, (std::vector<std::pair<int, UpdateBannerChoice>> { { 1, UpdateBannerChoice::later } }));
    EXPECT_FALSE(banner.badgeIsOurs());
}

TEST_F(UpdateBannerState, aSecondOfferReplacesTheFirstWhoseHandlerIsNeverCalled)
{
    // The first handler is dropped when 1.3 arrives, so skip gives { 2, skip }. The second finish
    // finds no offer and adds nothing.
    banner.show(offer("1.2"), handler(1));
    banner.show(offer("1.3"), handler(2));
    banner.finish(UpdateBannerChoice::skip);
    banner.finish(UpdateBannerChoice::install);
    EXPECT_EQ(answers, (std::vector<std::pair<int, UpdateBannerChoice>> { { 2, UpdateBannerChoice::skip } }));
}

TEST_F(UpdateBannerState, aBadgeSomethingElseSetIsNeverTouched)
{
    // Two ways to meet another's badge: "3" is there before the offer, so ours is not set; further
    // down "2" replaces ours while the offer is up, so finish leaves it.
    badge->setLabel(QStringLiteral("3"));
    banner.show(offer(), handler(1));
    EXPECT_EQ(badge->label(), QStringLiteral("3"));
    EXPECT_FALSE(banner.badgeIsOurs());
    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(badge->label(), QStringLiteral("3"));

    badge->setLabel(std::nullopt);
    banner.show(offer(), handler(1));
    badge->setLabel(QStringLiteral("2"));
    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(badge->label(), QStringLiteral("2"));
    EXPECT_FALSE(banner.badgeIsOurs());
}

TEST_F(UpdateBannerState, withdrawingEndsTheOfferWithoutAnAnswer)
{
    banner.show(offer(), handler(1));
    banner.withdraw();
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge->label(), std::nullopt);
    EXPECT_TRUE(answers.empty());
    // Finishing with nothing on offer still clears, and calls nobody.
    banner.finish(UpdateBannerChoice::install);
    EXPECT_TRUE(answers.empty());
}

TEST_F(UpdateBannerState, anEqualOfferNotifiesNobody)
{
    QSignalSpy changed(&banner, &UpdateBanner::offerChanged);
    banner.show(offer(), handler(1));
    banner.show(offer(), handler(2));
    EXPECT_EQ(changed.count(), 1);
    // The version is the same but the notes differ, so the offer is no longer equal and the count
    // goes from 1 to 2.
    banner.show(offer("1.2", "Notes."), handler(3));
    EXPECT_EQ(changed.count(), 2);
}

TEST(UpdateBanner, withoutTheBadgeThereIsNeitherBadgeNorAnnouncement)
{
    auto badge = std::make_shared<FakeBadge>();
    int announcements = 0;
    UpdateBanner banner(
        badge, [&](const QString&) { ++announcements; }, {}, false);
    // A null handler is allowed; finish then has nobody to call. The label would be empty after
    // finish in either case, so the number of writes is what tells.
    banner.show(offer(), nullptr);
    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(badge->writes, 0);
    EXPECT_EQ(announcements, 0);
}

} // namespace
} // namespace vellumbry::app
