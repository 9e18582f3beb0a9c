#pragma once

#include <QString>

namespace vellumbry::app {

// The app list's captions. The app ships in English alone, so the list speaks the language of
// the app's menus: English.
namespace VindalorStrings {

QString menuLanguage();
QString moreApps();
QString moreAppsMenu();
QString opensInAppStore(const QString& name);
QString opensOnMakerSite(const QString& name);
QString opensInBrowser(const QString& name);
QString footer(bool isDirect);
QString seeAllApps();

} // namespace VindalorStrings

} // namespace vellumbry::app
