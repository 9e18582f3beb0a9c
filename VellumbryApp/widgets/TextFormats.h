#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace vellumbry::app {

// A size the way a file size is written, in decimal units (1 KB = 1,000 bytes): "512 bytes",
// "1 byte", "15 KB", "1.5 MB", "2.25 GB". Kilobytes are whole, megabytes keep one decimal and
// larger units two, without trailing zeros.
QString byteCountText(std::int64_t bytes);

// A duration in seconds as the response viewer writes it: under one second the rounded
// milliseconds ("250 ms"), from one second on the seconds with two decimals ("1.50 s").
QString durationText(double seconds);

// A moment relative to now in the locale's words, with named days where the language has them:
// "5 minutes ago", "yesterday", "in 2 hours", "now". The unit is the largest one in which the
// two moments lie at least one whole unit apart.
QString relativeDateText(const QDateTime& when, const QDateTime& now, const QLocale& locale = QLocale());

// A time of day with hours, minutes and seconds in the locale's own pattern, with an abbreviated
// AM/PM marker where the locale uses a 12-hour clock ("3:04:05 PM", "15:04:05"). In the time zone
// of `when`.
QString timeOfDayText(const QDateTime& when, const QLocale& locale = QLocale());

// A date with a time of day, numeric date and hours and minutes ("2/3/2024, 3:04 PM"), in the
// time zone of `when`.
QString dateTimeText(const QDateTime& when, const QLocale& locale = QLocale());

} // namespace vellumbry::app
