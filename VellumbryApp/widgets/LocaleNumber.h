#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace vellumbry::app {

// A number typed in the user's locale, with its decimal separator and, optionally, its grouping
// separators; none for text that is not a finite number.
std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale);

} // namespace vellumbry::app
