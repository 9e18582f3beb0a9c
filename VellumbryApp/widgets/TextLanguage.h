#pragma once

#include <QLocale>

namespace vellumbry::app {

// The windows' texts are English, so their dates, times and numbers are written in English too,
// whatever language the desktop speaks: one window, one language. The desktop's own English where
// it uses English (British dates stay British), Qt's C locale under LANG=C, and American English
// otherwise.
QLocale textLocale(const QLocale& desktop);

// Makes textLocale(QLocale::system()) what every QLocale() of the windows gives. Once, at start,
// before any window is made.
void useTextLanguage();

} // namespace vellumbry::app
