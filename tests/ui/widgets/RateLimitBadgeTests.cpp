/*
 * Checks how a reading of rate-limit headers becomes a badge: first the content worked out from a
 * reading and a time, then the widget showing it, counting down and shrinking to fit. Time is
 * passed in, either as an argument or as a callback, so the expected countdown texts are exact.
 * The widget still refreshes on its own, which is why the tests wait for its text to change after
 * moving the clock.
 */
#include "widgets/Colors.h"
#include "widgets/RateLimitBadge.h"

#include "support/WaitFor.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// The reset header used below, 1700000090, lies 90 seconds after this, hence "resets in 1:30".
const Instant start = Instant(std::chrono::seconds(1'700'000'000));

// Builds a reading taken at start for one fixed host, which the labels and tool tips below repeat.
RateLimitReading reading(std::vector<Header> headers, std::int64_t status = 200)
{
    return RateLimitReading::read(headers, status, "api.example.com", start);
}

TEST(RateLimitBadge, symbolColourAndLabelFollowTheReading)
{
    struct Case {
        RateLimitReading reading;
        std::string_view symbol;
        bool low;
        const char* summary;
    };
    // With 5 of 100 left the reading is low and takes the warning triangle; with 50 of 100 it is
    // not. The 429 case shows that low does not decide the symbol by itself: it keeps the gauge
    // used for an unknown limit.
    const Case cases[] = {
        { reading({}), "gauge.with.dots.needle.0percent", false, "Rate limit unknown" },
        // A 429 without headers is low, though nothing is known.
        { reading({}, 429), "gauge.with.dots.needle.0percent", true, "Rate limit unknown" },
        { reading({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "5" } }),
            "exclamationmark.triangle.fill", true, "5 of 100 left" },
        { reading({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "50" },
              { "X-RateLimit-Reset", "1700000090" } }),
            "gauge.with.dots.needle.50percent", false, "50 of 100 left · resets in 1:30" },
    };
    for (const Case& c : cases) {
        const RateLimitBadgeContent content = rateLimitBadgeContent(c.reading, start);
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.low, c.low);
        EXPECT_EQ(content.summary.toStdString(), c.summary);
        // The low state is put into words here, so a screen reader user does not depend on the
        // colour or symbol.
        EXPECT_EQ(content.accessibleLabel.toStdString(),
            std::string("Rate limit for api.example.com: ") + c.summary + (c.low ? ", running low" : ""));
    }
}

TEST(RateLimitBadge, theToolTipHoldsTheHostTheRawHeadersAndTheNote)
{
    const RateLimitBadgeContent none = rateLimitBadgeContent(reading({}), start);
    EXPECT_EQ(none.toolTip,
        QStringLiteral("api.example.com\nNo rate-limit headers on the last response.\n\nFrom the server’s "
                       "rate-limit headers on the last response, for the current window only. It isn’t your "
                       "plan’s quota, and APIs that send unusual headers may read wrong: hover to see the raw "
                       "headers."));
    // The content holds header values as received and in the order given, Remaining before Limit;
    // escaping is left to the widget, as checked below.
    const RateLimitBadgeContent some = rateLimitBadgeContent(
        reading({ { "X-RateLimit-Remaining", "<b>3</b>" }, { "X-RateLimit-Limit", "9" } }), start);
    EXPECT_TRUE(some.toolTip.startsWith(QStringLiteral("api.example.com\nX-RateLimit-Remaining: <b>3</b>\n")));

    // Shown as plain text: the markup from the server is escaped in the widget's tool tip.
    RateLimitBadge badge(reading({ { "X-RateLimit-Remaining", "<b>3</b>" } }), [] { return start; });
    EXPECT_TRUE(badge.toolTip().contains(QStringLiteral("&lt;b&gt;3&lt;/b&gt;")));
}

TEST(RateLimitBadge, countsDownEverySecondAndStartsAgainWithANewReading)
{
    Instant now = start;
    RateLimitBadge badge(reading({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "50" },
                             { "X-RateLimit-Reset", "1700000090" } }),
        [&now] { return now; });
    EXPECT_EQ(badge.text(), QStringLiteral("50 of 100 left · resets in 1:30"));
    now = instantAfter(start, 1);
    ASSERT_TRUE(testing::waitFor([&] { return badge.text() == QStringLiteral("50 of 100 left · resets in 1:29"); }));
    // 120 seconds is past the reset at 90, and the countdown then stops at "now" instead of going
    // negative.
    now = instantAfter(start, 120);
    ASSERT_TRUE(testing::waitFor([&] { return badge.text() == QStringLiteral("50 of 100 left · resets in now"); }))
        << badge.text().toStdString();

    // This reading has no reset header, so the countdown part disappears at once, without waiting
    // for a tick.
    badge.setReading(reading({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "1" } }));
    EXPECT_EQ(badge.text(), QStringLiteral("1 of 100 left"));
    EXPECT_TRUE(badge.content().low);
    // Takes the last QLabel child as the text, which rests on the order in which the badge creates
    // its labels.
    const auto* text = badge.findChildren<QLabel*>().back();
    ASSERT_TRUE(testing::waitFor(
        [&] { return text->palette().color(QPalette::WindowText) == SystemColor::orange.resolve(badge.palette()); }));
}

// Where the status line is short of room, the badge shows less of itself before anything is cut.
TEST(RateLimitBadge, givesWayToTheRoomThereIs)
{
    // Widths of the full, brief and symbol forms. A form fits when the room is at least its width:
    // 240 still gives full, 239 gives brief, and 17 is too little even for the symbol's 18.
    const RateLimitWidths widths { 240, 110, 18 };
    EXPECT_EQ(fittingForm(400, widths), RateLimitForm::full);
    EXPECT_EQ(fittingForm(240, widths), RateLimitForm::full);
    EXPECT_EQ(fittingForm(239, widths), RateLimitForm::brief);
    EXPECT_EQ(fittingForm(110, widths), RateLimitForm::brief);
    EXPECT_EQ(fittingForm(109, widths), RateLimitForm::symbol);
    EXPECT_EQ(fittingForm(17, widths), std::nullopt);
    // "Rate limit unknown" has no shorter part: the symbol alone comes next.
    EXPECT_EQ(fittingForm(200, { 240, std::nullopt, 18 }), RateLimitForm::symbol);

    RateLimitBadge badge(reading({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "50" },
                             { "X-RateLimit-Reset", "1700000090" } }),
        [] { return start; });
    EXPECT_EQ(badge.content().brief, QStringLiteral("50 of 100 left"));
    const RateLimitWidths measured = badge.widths();
    // The brief width is optional, so it has to be present before it is read below.
    ASSERT_TRUE(measured.brief);
    EXPECT_LT(measured.symbol, *measured.brief);
    EXPECT_LT(*measured.brief, measured.full);
    badge.setForm(RateLimitForm::brief);
    EXPECT_EQ(badge.text(), QStringLiteral("50 of 100 left"));
    badge.setForm(RateLimitForm::symbol);
    // The whole stays for the tool tip and for a screen reader.
    EXPECT_TRUE(badge.accessibleName().endsWith(QStringLiteral("50 of 100 left \u00B7 resets in 1:30")));
    // An unknown limit has an empty brief text, which matches the missing brief width tried above.
    EXPECT_TRUE(rateLimitBadgeContent(reading({}), start).brief.isEmpty());
}

} // namespace
} // namespace vellumbry::app
