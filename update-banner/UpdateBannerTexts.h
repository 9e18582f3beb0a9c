#pragma once

#include <QString>
#include <QStringList>

namespace vellumbry::app {

// The bar's texts in the banner language, from the string tables among the banner's resources
// (texts/<language>.json: the English text as key, with "%@" for each value, and its
// translation). A key without a translation is shown as it stands. Main thread.
namespace UpdateBannerTexts {

// "en" or "es": the first of the user's preferred languages that is one of them ("es-MX" counts
// as "es"), else "en". The process's choice is made once, from the user's languages at start.
QString languageFor(const QStringList& preferredLanguages);
QString language();

// The key's text in the language with the values filled in, in order.
QString text(
    const QString& key, const QStringList& values = {}, const QString& language = UpdateBannerTexts::language());

} // namespace UpdateBannerTexts

} // namespace vellumbry::app
