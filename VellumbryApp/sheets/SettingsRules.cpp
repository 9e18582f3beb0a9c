/*
 * Converts the timeout between number and text in the user's locale, and offers the history limits
 * with their labels and the warning shown before clearing.
 */
#include "SettingsRules.h"

#include "widgets/LocaleNumber.h"

#include <algorithm>

namespace vellumbry::app::SettingsRules {

std::optional<double> parseTimeout(const QString& text, const QLocale& locale)
{
    return parseLocaleNumber(text, locale);
}

QString timeoutText(double seconds, const QLocale& locale)
{
    // Works on a copy, which keeps the locale's other number options and adds the one.
    QLocale shown = locale;
    // Grouping would make "1.000" of a thousand seconds in German, which reads as one.
    shown.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // The shortest form that reads back as the same number: 30 gives "30", and 1.5 gives "1,5" in
    // German.
    return shown.toString(seconds, 'g', QLocale::FloatingPointShortest);
}

const std::vector<std::pair<QString, int>>& historyChoices()
{
    static const std::vector<std::pair<QString, int>> choices {
        { QStringLiteral("100 requests"), 100 },
        { QStringLiteral("500 requests"), 500 },
        { QStringLiteral("2,000 requests"), 2000 },
    };
    return choices;
}

// The index into historyChoices(): 500 gives 1, while 300, which isn't offered, gives none.
std::optional<std::size_t> historyChoice(int limit)
{
    const auto& choices = historyChoices();
    const auto found
        = std::find_if(choices.begin(), choices.end(), [limit](const auto& choice) { return choice.second == limit; });
    if (found == choices.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - choices.begin());
}

QString clearHistoryMessage(std::size_t entries)
{
    return QStringLiteral("Removes the %1 requests and responses kept on this computer. This can\u2019t be undone.")
        .arg(entries);
}

} // namespace vellumbry::app::SettingsRules
