/*
 * Picks the locale for dates and numbers from the desktop's own and installs it as Qt's default.
 */
#include "widgets/TextLanguage.h"

namespace vellumbry::app {

QLocale textLocale(const QLocale& desktop)
{
    if (desktop.language() == QLocale::English || desktop.language() == QLocale::C)
        return desktop;
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void useTextLanguage()
{
    QLocale::setDefault(textLocale(QLocale::system()));
}

} // namespace vellumbry::app
