#pragma once

#include <QLocale>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vellumbry::app {

// What the settings window shows and accepts.
namespace SettingsRules {

// The time-out typed in the user's locale (its decimal and grouping separators): any number,
// unbounded; none for text that isn't one, which leaves the stored time-out as it was.
std::optional<double> parseTimeout(const QString& text, const QLocale& locale = QLocale());
QString timeoutText(double seconds, const QLocale& locale = QLocale());

// The "Keep" choices, in order: the title and the number of entries.
const std::vector<std::pair<QString, int>>& historyChoices();
// The position of a stored limit among the choices; none for a limit that is none of them.
std::optional<std::size_t> historyChoice(int limit);

// The question before the history goes.
QString clearHistoryMessage(std::size_t entries);

} // namespace SettingsRules

} // namespace vellumbry::app
