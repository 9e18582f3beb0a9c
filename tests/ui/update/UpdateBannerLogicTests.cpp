/*
 * Pins down the banner's decision rules as plain calls with plain results; no window, badge or
 * updater takes part. Most tests walk a table of inputs and expected outputs and print the failing
 * row. The window tests start from one candidate that may take the bar and change a field at a
 * time, so a failure points to a single rule. The text tests go through the whole clean-up of
 * release notes and then through the decoding of character references by itself.
 */
#include "update-banner/UpdateBannerLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vellumbry::app {
namespace {

using Action = UpdateBannerAction;
using Stage = UpdateBannerStage;
namespace Logic = UpdateBannerLogic;

TEST(UpdateBannerLogic, onlyAnOrdinaryBackgroundUpdateWithTheBannerOnAndAWindowTakesTheBar)
{
    // The low five bits of flags are the five conditions, so 0 to 31 covers each combination once.
    // Only 24 (8 + 16: enabled, with a window, nothing else) expects the banner; 25 adds
    // userInitiated and expects the standard route.
    for (int flags = 0; flags < 32; ++flags) {
        const bool userInitiated = flags & 1, critical = flags & 2, informationOnly = flags & 4;
        const bool enabled = flags & 8, hasWindow = flags & 16;
        const auto expected = (!userInitiated && !critical && !informationOnly && enabled && hasWindow)
            ? UpdateBannerRoute::banner
            : UpdateBannerRoute::standard;
        EXPECT_EQ(Logic::route(userInitiated, critical, informationOnly, enabled, hasWindow), expected) << flags;
    }
}

TEST(UpdateBannerLogic, theButtonsAndTheirOrder)
{
    // Vectors compare in order, so a swapped pair of buttons fails too. The notes add whatsNew in
    // front, and skip is gone once the stage is installing.
    const std::vector<std::tuple<Stage, bool, std::vector<Action>>> cases {
        { Stage::notDownloaded, true, { Action::whatsNew, Action::skip, Action::later, Action::install } },
        { Stage::notDownloaded, false, { Action::skip, Action::later, Action::install } },
        { Stage::downloaded, false, { Action::skip, Action::later, Action::install } },
        { Stage::installing, false, { Action::later, Action::install } },
        { Stage::installing, true, { Action::whatsNew, Action::later, Action::install } },
    };
    for (const auto& [stage, hasNotes, actions] : cases)
        EXPECT_EQ(Logic::actions(stage, hasNotes), actions) << static_cast<int>(stage) << hasNotes;
}

TEST(UpdateBannerLogic, theBadgeIsSetOverNothingOrItselfAndClearedOnlyWhereItStillStands)
{
    const QString ours = QStringLiteral("1");
    // An empty result means the label must be left alone. No label and an empty label both count
    // as free, while a "3" set by something else does not.
    EXPECT_EQ(Logic::badgeLabel(std::nullopt, ours), ours);
    EXPECT_EQ(Logic::badgeLabel(QString(), ours), ours);
    EXPECT_EQ(Logic::badgeLabel(ours, ours), ours);
    EXPECT_EQ(Logic::badgeLabel(QStringLiteral("3"), ours), std::nullopt);

    // Clearing needs both: the label still reads as ours, and the last argument is true. An equal
    // label with false there stays.
    EXPECT_TRUE(Logic::clearsBadge(ours, ours, true));
    EXPECT_FALSE(Logic::clearsBadge(QStringLiteral("2"), ours, true));
    EXPECT_FALSE(Logic::clearsBadge(std::nullopt, ours, true));
    EXPECT_FALSE(Logic::clearsBadge(ours, ours, false));
}

UpdateWindowCandidate window(std::int64_t id)
{
    // The flags not set here keep their defaults, which have to describe an eligible window, as
    // the next test checks first. The id is what chooseWindow returns.
    UpdateWindowCandidate candidate;
    candidate.id = id;
    candidate.isVisible = true;
    candidate.canBecomeMain = true;
    candidate.isNormalLevel = true;
    candidate.hasTitleBar = true;
    candidate.width = 800;
    candidate.height = 600;
    return candidate;
}

TEST(UpdateBannerLogic, aWindowTakesTheBarOnlyWhenItCanShowIt)
{
    EXPECT_TRUE(Logic::isEligible(window(1)));
    // Each row breaks one condition of an eligible window. 359.5 shows that the width isn't
    // rounded up to 360, and NaN is there because it compares false with any number, so a bare
    // "less than 360" check would let it through.
    const std::vector<std::pair<const char*, std::function<void(UpdateWindowCandidate&)>>> refusals {
        { "hidden", [](auto& w) { w.isVisible = false; } },
        { "miniaturized", [](auto& w) { w.isMiniaturized = true; } },
        { "can't become main", [](auto& w) { w.canBecomeMain = false; } },
        { "another level", [](auto& w) { w.isNormalLevel = false; } },
        { "sheet", [](auto& w) { w.isSheet = true; } },
        { "panel", [](auto& w) { w.isPanel = true; } },
        { "updater's", [](auto& w) { w.isUpdaterWindow = true; } },
        { "359.5 wide", [](auto& w) { w.width = 359.5; } },
        { "159 high", [](auto& w) { w.height = 159; } },
        { "no size", [](auto& w) { w.width = std::numeric_limits<double>::quiet_NaN(); } },
    };
    for (const auto& [what, change] : refusals) {
        UpdateWindowCandidate candidate = window(1);
        change(candidate);
        EXPECT_FALSE(Logic::isEligible(candidate)) << what;
        EXPECT_EQ(Logic::chooseWindow({ candidate }), std::nullopt) << what;
    }
    // The limits are inclusive: 360 × 160 is enough. A title bar isn't needed either.
    UpdateWindowCandidate smallest = window(1);
    smallest.width = 360;
    smallest.height = 160;
    smallest.hasTitleBar = false;
    EXPECT_TRUE(Logic::isEligible(smallest));
    // Being the main window already makes up for canBecomeMain being false.
    UpdateWindowCandidate onlyMain = window(1);
    onlyMain.canBecomeMain = false;
    onlyMain.isMain = true;
    EXPECT_TRUE(Logic::isEligible(onlyMain));
}

TEST(UpdateBannerLogic, theKeyWindowThenTheMainWindowThenTheFrontOneIsChosen)
{
    EXPECT_EQ(Logic::chooseWindow({}), std::nullopt);

    // Eligibility comes before rank: the key window is a panel and drops out, and then main window
    // 2 wins although window 3 stands before it in the list.
    UpdateWindowCandidate keyPanel = window(1);
    keyPanel.isPanel = true;
    keyPanel.isKey = true;
    UpdateWindowCandidate main = window(2);
    main.isMain = true;
    EXPECT_EQ(Logic::chooseWindow({ keyPanel, window(3), main }), 2);

    // With neither a key nor a main window the first in the list wins, so callers must pass the
    // windows front to back.
    EXPECT_EQ(Logic::chooseWindow({ window(4), window(5) }), 4);
    UpdateWindowCandidate key = window(6);
    key.isKey = true;
    EXPECT_EQ(Logic::chooseWindow({ window(4), main, key }), 6);
}

TEST(UpdateBannerLogic, notesInAnotherFormatAreOnlyTrimmed)
{
    EXPECT_EQ(Logic::plainNotes(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(Logic::plainNotes(QString(), QStringLiteral("plain-text")), QString());
    // Only the ends are trimmed; the blank line inside stays. The format name "HTML" below is
    // matched in capitals too.
    EXPECT_EQ(Logic::plainNotes(QStringLiteral("  Fixes\n\nMore\n"), QStringLiteral("plain-text")),
        QStringLiteral("Fixes\n\nMore"));
    EXPECT_EQ(Logic::plainNotes(QStringLiteral("<b>x</b>"), QStringLiteral("plain-text")), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(Logic::plainNotes(QStringLiteral("<b>x</b>"), QStringLiteral("HTML")), QStringLiteral("x"));
}

TEST(UpdateBannerLogic, htmlNotesBecomeLinesOfPlainText)
{
    // Tags must go before references are decoded, or the escaped <b> in the seventh row would be
    // stripped as markup. Two script blocks must not swallow the "keep" between them. Runs of
    // spaces, no-break ones included, shrink to one, and blank lines disappear.
    const std::vector<std::pair<QString, QString>> cases {
        { "<p>Hello</p><ul><li>One</li><li>Two</li></ul>", "Hello\n\u2022 One\n\u2022 Two" },
        { "<h2>New</h2><style>p { color: red }</style><p>A&nbsp;&nbsp;B&amp;amp;C</p>", "New\nA B&amp;C" },
        { "<SCRIPT type=\"x\">alert(1)</script>Safe", "Safe" },
        { "<script>a</script>keep<script>b</script>", "keep" },
        { "<![CDATA[<p>Inside</p>]]>", "Inside" },
        { "One<br>Two<BR/>Three<br />Four", "One\nTwo\nThree\nFour" },
        { "&lt;b&gt;shown&lt;/b&gt;", "<b>shown</b>" },
        { "<div>a</div>\n \t\u00A0\n\n\n<div>b</div>", "a\nb" },
        { "  spaced \t out  ", "spaced out" },
        { "<p class=\"x\">A</p>", "A" },
    };
    for (const auto& [html, plain] : cases)
        EXPECT_EQ(Logic::plainNotes(html, std::nullopt), plain) << html.toStdString();
}

TEST(UpdateBannerLogic, characterReferencesAreDecodedOnce)
{
    // Hex 41 is 65, "A". References that aren't valid stay as written: a capital X, hex digits
    // without the x, a surrogate (D800), a value above 10FFFF and one too large for 32 bits.
    // Decoding is a single pass, so "&amp;lt;" ends as "&lt;" and not "<". Names are
    // case-sensitive.
    const std::vector<std::pair<QString, QString>> cases {
        { "&#x41;&#66;", "AB" },
        { "&#X41;", "&#X41;" },
        { "&#1F;", "&#1F;" },
        { "&#xD800;", "&#xD800;" },
        { "&#x110000;", "&#x110000;" },
        { "&#99999999999;", "&#99999999999;" },
        { "&#x1F600;", "\U0001F600" },
        { "&amp;lt;", "&lt;" },
        { "&quot;&apos;&#39;&ndash;&mdash;&hellip;&rsquo;&lsquo;&rdquo;&ldquo;",
            "\"''\u2013\u2014\u2026\u2019\u2018\u201D\u201C" },
        { "&AMP; &Lt;", "&AMP; &Lt;" },
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(Logic::decodeEntities(text), decoded) << text.toStdString();
}

} // namespace
} // namespace vellumbry::app
