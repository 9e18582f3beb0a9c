#pragma once

#include <QString>
#include <QStringList>

namespace vellumbry::app {

// The bar's texts in the banner language, from the string tables among the banner's resources
// (texts/<language>.json: the English text as key, with "%@" for each value, and its
// translation). A key without a translation is shown as it stands. Main thread.
namespace UpdateBannerTexts {

// The banner language, "en" or "es", by the rule of the standard menu items: in an app that
// declares the languages its texts are written in, the one of them the user prefers (the first
// when the user prefers none of them), if it is "en" or "es", else "en"; in an app that declares
// none, the first of the user's preferred languages that is "en" or "es" ("es-MX" counts as
// "es"), else "en".
QString languageFor(const QStringList& appLanguages, const QStringList& preferredLanguages);

// The key's text in the language with the values filled in, in order.
QString text(const QString& key, const QStringList& values, const QString& language);

} // namespace UpdateBannerTexts

} // namespace vellumbry::app
