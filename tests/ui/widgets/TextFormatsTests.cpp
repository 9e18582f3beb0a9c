/*
 * Pins down the exact texts for byte counts, durations, relative dates and clock times, and checks
 * that text holding markup is shown as written. Most tests run a table of input and expected text
 * through one function and print the input when a row fails. Moments and locales are passed in as
 * arguments, so the results hang on neither the clock nor the desktop's language.
 */
#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(TextFormats, byteCountsInDecimalFileUnits)
{
    // The unit is chosen after rounding: 999'499 stays 999 KB, but 999'500 would round to 1000 KB
    // and so becomes 1 MB. Halves round away from zero, so 1500 gives 2 KB and -1500 gives -2 KB.
    // KB has no decimals, MB up to one and GB up to two, without trailing zeros.
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "0 bytes" },
        { 1, "1 byte" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1499, "1 KB" },
        { 1500, "2 KB" },
        { 15'000, "15 KB" },
        { 999'499, "999 KB" },
        { 999'500, "1 MB" },
        { 1'000'000, "1 MB" },
        { 1'500'000, "1.5 MB" },
        { 1'234'567, "1.2 MB" },
        { 209'715'200, "209.7 MB" },
        { 999'960'000, "1 GB" },
        { 1'230'000'000, "1.23 GB" },
        { 2'000'000'000, "2 GB" },
        { 3'500'000'000'000, "3.5 TB" },
        { -1500, "-2 KB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(byteCountText(bytes).toStdString(), text) << bytes;
}

TEST(TextFormats, durationsInMillisecondsUnderASecondElseInSeconds)
{
    // Here the unit is chosen before rounding: 0.9995 s is below a second, so its 999.5 ms reads
    // "1000 ms" and not "1.00 s".
    const std::pair<double, const char*> cases[] = {
        { 0.25, "250 ms" },
        { 0.0004, "0 ms" },
        { 0.0005, "1 ms" },
        { 0.9995, "1000 ms" },
        { 0, "0 ms" },
        { 1.0, "1.00 s" },
        { 1.5, "1.50 s" },
        { 12.345, "12.35 s" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds).toStdString(), text) << seconds;
}

TEST(TextFormats, relativeDatesUseTheLargestWholeUnitAndNamedDays)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0, 0), QTimeZone::utc());
    // Units are cut, not rounded: 5 minutes 59 seconds reads 5 minutes. Named days need a whole
    // day's distance: 23 hours back is already 14 March, yet still counted in hours, while 25
    // hours back reads "yesterday".
    const std::pair<QDateTime, const char*> cases[] = {
        { now, "now" },
        { now.addSecs(-1), "1 second ago" },
        { now.addSecs(-30), "30 seconds ago" },
        { now.addSecs(-60), "1 minute ago" },
        { now.addSecs(-3600), "1 hour ago" },
        { now.addSecs(-5 * 60 - 59), "5 minutes ago" },
        { now.addSecs(-2 * 3600), "2 hours ago" },
        { now.addSecs(-23 * 3600), "23 hours ago" },
        { now.addSecs(-25 * 3600), "yesterday" },
        { now.addDays(-3), "3 days ago" },
        { now.addDays(-15), "2 weeks ago" },
        { now.addMonths(-2), "2 months ago" },
        { now.addMonths(-14), "last year" },
        { now.addYears(-3), "3 years ago" },
        { now.addSecs(2 * 3600), "in 2 hours" },
        { now.addDays(1), "tomorrow" },
    };
    for (const auto& [when, text] : cases)
        EXPECT_EQ(relativeDateText(when, now, english).toStdString(), text) << when.toString(Qt::ISODate).toStdString();
    // A session started with LANG=C reads English, with its plural forms.
    EXPECT_EQ(relativeDateText(now.addSecs(-1), now, QLocale::c()).toStdString(), "1 second ago");
    EXPECT_EQ(relativeDateText(now.addSecs(-120), now, QLocale::c()).toStdString(), "2 minutes ago");
}

TEST(TextFormats, timesOfDayFollowTheLocaleClockInTheMomentsZone)
{
    const QDateTime afternoon(QDate(2024, 3, 15), QTime(15, 4, 5), QTimeZone::utc());
    const std::string us = timeOfDayText(afternoon, QLocale(QLocale::English, QLocale::UnitedStates)).toStdString();
    // ICU puts a narrow no-break space before the marker.
    EXPECT_EQ(us.substr(0, 7), "3:04:05");
    EXPECT_NE(us.find("PM"), std::string::npos);
    EXPECT_EQ(timeOfDayText(afternoon, QLocale(QLocale::German, QLocale::Germany)).toStdString(), "15:04:05");

    // The same moment on a clock one hour ahead: 15:04:05 becomes 16:04:05, so the text must
    // follow the value's own offset.
    const QDateTime berlin = afternoon.toOffsetFromUtc(3600);
    EXPECT_EQ(timeOfDayText(berlin, QLocale(QLocale::German, QLocale::Germany)).toStdString(), "16:04:05");

    const std::string dated = dateTimeText(afternoon, QLocale(QLocale::English, QLocale::UnitedStates)).toStdString();
    EXPECT_EQ(dated.substr(0, 15), "3/15/2024, 3:04");
}

TEST(PlainText, markupStaysText)
{
    const QString markup = QStringLiteral("<b>bold</b> & <a href='x'>link</a>");
    QLabel* label = plainLabel(markup);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), markup);
    // The label was made without a parent, so nothing else deletes it.
    delete label;

    // A tool tip is rich text that shows the escaped original, its line break kept.
    const QString tip = plainToolTip(QStringLiteral("host\n<i>x</i>"));
    // Qt guesses a tool tip's format from its text; were this one taken as plain, the escapes
    // themselves would be shown.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;i&gt;x&lt;/i&gt;")));
    EXPECT_TRUE(tip.contains(QStringLiteral("<br>")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<i>")));

    // Two-byte and three-byte UTF-8 characters must survive the way into a QString and back.
    EXPECT_EQ(utf8(qString("caf\xC3\xA9 \xE2\x9C\x93")), "caf\xC3\xA9 \xE2\x9C\x93");
}

} // namespace
} // namespace vellumbry::app
