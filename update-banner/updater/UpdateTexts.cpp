#include "UpdateTexts.h"

namespace vellumbry::app::UpdateTexts {

QString upToDateTitle()
{
    return QStringLiteral("You’re up to date");
}

QString upToDateMessage(const QString& appName, const QString& appVersion)
{
    return QStringLiteral(
        "%1 %2 is the newest version. %1 checks for updates on its own and will let you know when there’s a new one.")
        .arg(appName, appVersion);
}

QString couldNotCheckTitle()
{
    return QStringLiteral("Couldn’t check for updates");
}

QString couldNotCheckMessage(const QString& appName)
{
    return QStringLiteral("Check your internet connection and try again. %1 also checks on its own about once a day.")
        .arg(appName);
}

QString noFeed(const QString& appName)
{
    return QStringLiteral("This build of %1 has no update feed, so it doesn’t check for updates.").arg(appName);
}

QString available(const QString& appName, const QString& version)
{
    return QStringLiteral("%1 %2 is available").arg(appName, version);
}

QString youHave(const QString& currentVersion)
{
    return QStringLiteral("You have version %1.").arg(currentVersion);
}

} // namespace vellumbry::app::UpdateTexts
