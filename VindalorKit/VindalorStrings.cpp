/*
 * Supplies the list's English captions, taking the maker's host from VindalorValidator so that the
 * captions name the same host the link rules accept.
 */
#include "VindalorStrings.h"

#include "VindalorValidator.h"

namespace vellumbry::app::VindalorStrings {

namespace {

QString makerHost()
{
    return QString::fromLatin1(VindalorValidator::makerHost);
}

} // namespace

QString menuLanguage()
{
    return QStringLiteral("en");
}

QString moreApps()
{
    return QStringLiteral("More Apps");
}

QString moreAppsMenu()
{
    return QStringLiteral("More Apps…");
}

QString opensInAppStore(const QString& name)
{
    return QStringLiteral("Opens %1 on the App Store\u2019s website").arg(name);
}

QString opensOnMakerSite(const QString& name)
{
    // Both values go in with one arg call: a name that itself contains "%2" stays as it is,
    // whereas chained calls would put the host into it.
    return QStringLiteral("Opens %1 on %2").arg(name, makerHost());
}

QString opensInBrowser(const QString& name)
{
    return QStringLiteral("Opens %1 in your browser").arg(name);
}

// Only the direct wording names the maker's site, as the other one speaks of App Store links
// alone.
QString footer(bool isDirect)
{
    // Linux has no App Store app: every link opens in the browser.
    if (!isDirect)
        return QStringLiteral("Each one opens on the App Store\u2019s website, in your web browser.");
    return QStringLiteral("Each one opens in your web browser: App Store apps on the App Store\u2019s website, the "
                          "others on %1.")
        .arg(makerHost());
}

QString seeAllApps()
{
    return QStringLiteral("See all apps on ") + makerHost();
}

} // namespace vellumbry::app::VindalorStrings
