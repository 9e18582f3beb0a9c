#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellumbry::app {

// The settings tab's rules: the redirect stepper's label and range, and the time-out read and
// written in the user's own number format.
namespace SettingsText {

inline constexpr std::int64_t minRedirects = 0;
inline constexpr std::int64_t maxRedirects = 30;

// "At most 1 redirect", "At most 5 redirects".
QString redirectsLabel(std::int64_t count);
// The most redirects a send follows for a stored count, which a file may have set outside the
// stepper's range: below 0 none, above it as stored. The stepper shows this number and the label
// names it.
int stepperValue(std::int64_t count);
// The stepper's top: 30, or a larger count a file set, so that the stepper can show it.
int stepperMaximum(std::int64_t count);

// The time-out in milliseconds as the locale writes numbers ("60,000" in English, never in
// exponent form).
QString timeoutText(double milliseconds, const QLocale& locale);
// A typed time-out; none when the text is not a number in the locale (or is not finite), which
// leaves the stored value as it was. Grouping separators are optional.
std::optional<double> parseTimeout(const QString& text, const QLocale& locale);

} // namespace SettingsText

} // namespace vellumbry::app
