/*
 * Converts redirect counts and time-outs between their stored form and what the settings form
 * shows.
 */
#include "request/SettingsText.h"

#include "widgets/LocaleNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellumbry::app {

namespace SettingsText {

QString redirectsLabel(std::int64_t count)
{
    return QStringLiteral("At most %1 redirect%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Clamps in 64 bits before narrowing, so 5000000000 becomes the largest int instead of wrapping,
// and -3 becomes 0.
int stepperValue(std::int64_t count)
{
    return static_cast<int>(std::clamp<std::int64_t>(count, minRedirects, std::numeric_limits<int>::max()));
}

// A stored 12 gives 30, a stored 50 gives 50.
int stepperMaximum(std::int64_t count)
{
    return std::max(static_cast<int>(maxRedirects), stepperValue(count));
}

QString timeoutText(double milliseconds, const QLocale& locale)
{
    return locale.toString(milliseconds, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> parseTimeout(const QString& text, const QLocale& locale)
{
    return parseLocaleNumber(text, locale);
}

} // namespace SettingsText

} // namespace vellumbry::app
