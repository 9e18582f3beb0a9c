/*
 * Works out the settings for update checks from values built into the program and from the
 * environment. fromBuild only gathers the build's values and hands them to resolve, which applies
 * the rules and passes whichever key wins to publicKeyOf.
 */
#include "UpdateConfiguration.h"

#include "UpdateBuildSettings.h"

#include <algorithm>

namespace vellumbry::app {

UpdateConfiguration UpdateConfiguration::fromBuild(
    const QProcessEnvironment& environment, const QString& applicationVersion)
{
    return resolve(QString::fromUtf8(UpdateBuildSettings::feed), QString::fromUtf8(UpdateBuildSettings::publicKey),
        UpdateBuildSettings::readsTestOverrides, environment, QString::fromUtf8(UpdateBuildSettings::appVersion),
        applicationVersion);
}

std::optional<ArchiveCheck::PublicKey> UpdateConfiguration::publicKeyOf(const QString& base64)
{
    // Decoding stops at the first wrong character instead of skipping it, so a mistyped key gives
    // none rather than another key. 32 bytes take 44 characters, the last one padding; text that
    // decodes to 31 or 33 bytes is refused by the size check.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ArchiveCheck::PublicKey key {};
    if (!decoded || decoded.decoded.size() != static_cast<qsizetype>(key.size()))
        return std::nullopt;
    std::copy(decoded.decoded.begin(), decoded.decoded.end(), key.begin());
    return key;
}

UpdateConfiguration UpdateConfiguration::resolve(const QString& buildFeed, const QString& buildKey,
    bool readsTestOverrides, const QProcessEnvironment& environment, const QString& buildVersion,
    const QString& applicationVersion)
{
    UpdateConfiguration configuration;
    configuration.currentVersion = applicationVersion.isEmpty() ? buildVersion : applicationVersion;
    QString feed = buildFeed;
    const QString override = environment.value(QLatin1String(testFeedVariable));
    if (readsTestOverrides && !override.isEmpty()) {
        feed = override;
        // Only an overridden feed turns this on; a test key alone doesn't.
        configuration.trustsLocalTestServer = true;
    }
    if (!feed.isEmpty())
        configuration.feedURL = QUrl(feed, QUrl::StrictMode);
    QString key = buildKey;
    const QString testKey = environment.value(QLatin1String(testKeyVariable));
    if (readsTestOverrides && !testKey.isEmpty())
        key = testKey;
    configuration.publicKey = publicKeyOf(key);
    return configuration;
}

} // namespace vellumbry::app
