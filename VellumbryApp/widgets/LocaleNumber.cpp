/*
 * Reads trimmed text by the locale's rules: German "1.234,5" gives 1234.5, while infinities and
 * NaN give none.
 */
#include "widgets/LocaleNumber.h"

#include <cmath>

namespace vellumbry::app {

std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace vellumbry::app
