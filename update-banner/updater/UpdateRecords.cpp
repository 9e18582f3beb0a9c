#include "UpdateRecords.h"

#include "Settings.h"

#include <cmath>

namespace vellumbry::app {

std::optional<QString> UpdateRecords::skippedVersion() const
{
    const QString version = settings_.stringValue(QLatin1String(skippedVersionKey));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

void UpdateRecords::setSkippedVersion(const QString& version)
{
    settings_.set(QLatin1String(skippedVersionKey), version);
}

std::optional<UpdateRecords::TimePoint> UpdateRecords::lastCheck() const
{
    const QJsonValue value = settings_.value(QLatin1String(lastCheckKey));
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    const auto since1970 = std::chrono::duration<double>(value.toDouble());
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(since1970));
}

void UpdateRecords::setLastCheck(TimePoint time)
{
    settings_.set(QLatin1String(lastCheckKey), std::chrono::duration<double>(time.time_since_epoch()).count());
}

std::optional<bool> UpdateRecords::automaticallyChecks() const
{
    const QJsonValue value = settings_.value(QLatin1String(automaticallyChecksKey));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

void UpdateRecords::setAutomaticallyChecks(bool checks)
{
    settings_.set(QLatin1String(automaticallyChecksKey), checks);
}

bool UpdateRecords::hasLaunchedBefore() const
{
    return settings_.value(QLatin1String(launchedBeforeKey)).toBool();
}

void UpdateRecords::setHasLaunchedBefore()
{
    settings_.set(QLatin1String(launchedBeforeKey), true);
}

std::optional<QString> UpdateRecords::installedVersion() const
{
    const QString version = settings_.stringValue(QLatin1String(installedVersionKey));
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

void UpdateRecords::setInstalledVersion(const std::optional<QString>& version)
{
    if (version)
        settings_.set(QLatin1String(installedVersionKey), *version);
    else
        settings_.remove(QLatin1String(installedVersionKey));
}

} // namespace vellumbry::app
