/*
 * Turns byte counts, durations and moments into short display text. Byte counts and durations are
 * put together by hand and look the same in every locale, while the date functions go through ICU
 * with the caller's QLocale turned into an ICU locale. An ICU failure reported in a status code
 * becomes a std::runtime_error through check, so callers of the date functions have to reckon with
 * an exception.
 */
#include "widgets/TextFormats.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vellumbry::app {

namespace {

struct ByteUnit {
    double size;
    const char* name;
    int decimals;
};

// Has to stay in ascending order: byteCountText takes the first unit in which the rounded value is
// below 1,000.
constexpr std::array<ByteUnit, 4> byteUnits { {
    { 1e3, "KB", 0 },
    { 1e6, "MB", 1 },
    { 1e9, "GB", 2 },
    { 1e12, "TB", 2 },
} };

QString withoutTrailingZeros(QString number)
{
    // Without a point the zeros belong to the number itself: "100" must not become "1". With one,
    // "1.50" becomes "1.5" and "2.00" first "2.", then "2".
    if (!number.contains(QLatin1Char('.')))
        return number;
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return number;
}

icu::Locale icuLocale(const QLocale& locale)
{
    // Qt's C locale (LANG=C, as under many session managers and in containers) is English; ICU
    // would read "C" as an unknown language and fall back to its root, which has no plural forms
    // ("1 seconds ago").
    if (locale.language() == QLocale::C)
        return icu::Locale("en", "US");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString fromICU(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16 in 16-bit units, so the buffer can be read as QChar; the QString
    // copies it and may outlive `text`.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void check(UErrorCode status, const char* what)
{
    // ICU's warnings, such as a fallback to another locale's data, are no failures and pass.
    if (U_FAILURE(status))
        throw std::runtime_error(std::string(what) + " failed: " + u_errorName(status));
}

// The patterns here name no zone, so a fixed zone with the moment's own offset shows exactly the
// wall-clock time `when` holds, whatever zone it was made in.
icu::TimeZone* fixedZone(const QDateTime& when)
{
    // Qt gives the offset in seconds and ICU takes milliseconds: two hours east is 7200, so
    // 7,200,000. The caller owns the new zone.
    return new icu::SimpleTimeZone(when.offsetFromUtc() * 1000, icu::UnicodeString(u"when"));
}

QString formatWithSkeleton(const QDateTime& when, const QLocale& locale, const char16_t* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icu = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu, status));
    check(status, "Date pattern generator");
    // The skeleton names the wanted fields only; the generator picks their order and the signs
    // between them, and for "j" the 12-hour or 24-hour clock of the locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    check(status, "Date pattern");
    icu::SimpleDateFormat format(pattern, icu, status);
    check(status, "Date format");
    // The format takes over the zone and deletes it. Without this call it would show the time in
    // ICU's default zone.
    format.adoptTimeZone(fixedZone(when));
    icu::UnicodeString text;
    format.format(static_cast<UDate>(when.toMSecsSinceEpoch()), text);
    return fromICU(text);
}

// Whole calendar months from `from` to `to`, `from` not after `to`.
int wholeMonths(const QDateTime& from, const QDateTime& to)
{
    // The calendar difference counts a month just begun, so it is taken back when the full step
    // overshoots: 15 January to 14 March gives 2, but two months on is 15 March, so 1.
    int months = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (months > 0 && from.addMonths(months) > to)
        --months;
    return months;
}

qint64 wholeDays(const QDateTime& from, const QDateTime& to)
{
    // Same correction as for months: Monday 22:00 to Wednesday 21:00 is two dates apart but one
    // whole day.
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    return days;
}

} // namespace

QString byteCountText(std::int64_t bytes)
{
    // Made a double before abs, as the lowest 64-bit integer has no positive counterpart to give
    // back.
    const double magnitude = std::abs(static_cast<double>(bytes));
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    if (magnitude < byteUnits.front().size)
        return sign + QString::number(magnitude, 'f', 0)
            + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    for (std::size_t index = 0; index < byteUnits.size(); ++index) {
        const ByteUnit& unit = byteUnits[index];
        const double scale = std::pow(10.0, unit.decimals);
        // 1,500,000 bytes round to 1500 KB, too many, and then to 1.5 MB. The last unit takes
        // whatever is left, so 5e15 bytes read "5000 TB".
        const double rounded = std::round(magnitude / unit.size * scale) / scale;
        // 999,600 bytes round to 1,000 KB: say 1 MB instead.
        if (rounded >= 1000 && index + 1 < byteUnits.size())
            continue;
        return sign + withoutTrailingZeros(QString::number(rounded, 'f', unit.decimals)) + QLatin1Char(' ')
            + QLatin1String(unit.name);
    }
    return {};
}

QString durationText(double seconds)
{
    // NaN fails every comparison and would slip past the test below to be written as seconds.
    if (std::isnan(seconds))
        seconds = 0;
    if (seconds < 1)
        return QString::number(std::round(seconds * 1000), 'f', 0) + QStringLiteral(" ms");
    return QString::asprintf("%.2f s", seconds);
}

QString relativeDateText(const QDateTime& when, const QDateTime& now, const QLocale& locale)
{
    // The earlier moment goes first, as wholeMonths requires, and the differences below are never
    // negative. The direction returns as the sign passed to the formatter.
    const bool future = when > now;
    const QDateTime& from = future ? now : when;
    const QDateTime& to = future ? when : now;
    const qint64 seconds = from.secsTo(to);

    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = static_cast<double>(seconds);
    if (seconds >= 86400) {
        const int months = wholeMonths(from, to);
        const qint64 days = wholeDays(from, to);
        if (months >= 12) {
            unit = UDAT_REL_UNIT_YEAR;
            // Integer division drops the part of a unit that is not full: 30 months are 2 years,
            // as 17 days are 2 weeks below.
            amount = months / 12;
        } else if (months >= 1) {
            unit = UDAT_REL_UNIT_MONTH;
            amount = months;
        } else if (days >= 7) {
            unit = UDAT_REL_UNIT_WEEK;
            amount = static_cast<double>(days / 7);
        } else {
            unit = UDAT_REL_UNIT_DAY;
            // When clocks go back, 24 hours can pass without a whole calendar day: Saturday 12:00
            // to Sunday 11:30 is then 24.5 hours, yet wholeDays gives 0. At least 1 keeps the
            // amount from being zero days.
            amount = static_cast<double>(std::max<qint64>(days, 1));
        }
    } else if (seconds >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = static_cast<double>(seconds / 3600);
    } else if (seconds >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = static_cast<double>(seconds / 60);
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(
        icuLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    check(status, "Relative date format");
    icu::UnicodeString text;
    // A negative amount lies in the past. format() uses a named day where there is one, so -1 day
    // is "yesterday" in English; formatNumeric() would say "1 day ago".
    formatter.format(future ? amount : -amount, unit, text, status);
    check(status, "Relative date");
    return fromICU(text);
}

QString timeOfDayText(const QDateTime& when, const QLocale& locale)
{
    return formatWithSkeleton(when, locale, u"jms");
}

QString dateTimeText(const QDateTime& when, const QLocale& locale)
{
    return formatWithSkeleton(when, locale, u"yMdjm");
}

} // namespace vellumbry::app
