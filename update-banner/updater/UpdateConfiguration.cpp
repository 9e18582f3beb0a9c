#include "UpdateConfiguration.h"

#include "UpdateBuildSettings.h"

namespace vellumbry::app {

UpdateConfiguration UpdateConfiguration::fromBuild(
    const QProcessEnvironment& environment, const QString& applicationVersion)
{
    return resolve(QString::fromUtf8(UpdateBuildSettings::feed), UpdateBuildSettings::readsTestOverrides, environment,
        QString::fromUtf8(UpdateBuildSettings::appVersion), applicationVersion);
}

UpdateConfiguration UpdateConfiguration::resolve(const QString& buildFeed, bool readsTestOverrides,
    const QProcessEnvironment& environment, const QString& buildVersion, const QString& applicationVersion)
{
    UpdateConfiguration configuration;
    configuration.currentVersion = applicationVersion.isEmpty() ? buildVersion : applicationVersion;
    QString feed = buildFeed;
    const QString override = environment.value(QLatin1String(testFeedVariable));
    if (readsTestOverrides && !override.isEmpty()) {
        feed = override;
        configuration.trustsLocalTestServer = true;
    }
    if (!feed.isEmpty())
        configuration.feedURL = QUrl(feed, QUrl::StrictMode);
    return configuration;
}

} // namespace vellumbry::app
