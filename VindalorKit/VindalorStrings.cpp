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
    return QStringLiteral("Opens %1 in the App Store").arg(name);
}

QString opensOnMakerSite(const QString& name)
{
    return QStringLiteral("Opens %1 on %2").arg(name, makerHost());
}

QString opensInBrowser(const QString& name)
{
    return QStringLiteral("Opens %1 in your browser").arg(name);
}

QString footer(bool isDirect)
{
    if (!isDirect)
        return QStringLiteral("Each one opens in the App Store.");
    return QStringLiteral("App Store apps open in the App Store; the others open on %1.").arg(makerHost());
}

QString seeAllApps()
{
    return QStringLiteral("See all apps on ") + makerHost();
}

} // namespace vellumbry::app::VindalorStrings
