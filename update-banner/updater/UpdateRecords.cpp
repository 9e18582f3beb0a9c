/*
 * Converts between the updater's typed values and the JSON values that settings_ keeps, one key
 * per value. Nothing is cached here, so a getter asks settings_ on every call. A value that is
 * absent or of the wrong type reads as not recorded, and an exception from settings_ passes
 * through a setter to its caller.
 */
#include "UpdateRecords.h"

#include <cmath>

namespace vellumbry::app {

namespace {

// The text stored under the key; none for anything else or an empty text.
std::optional<QString> textOf(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> UpdateRecords::skippedVersion() const
{
    return textOf(settings_.value(QLatin1String(skippedVersionKey)));
}

void UpdateRecords::setSkippedVersion(const QString& version)
{
    settings_.set(QLatin1String(skippedVersionKey), version);
}

std::optional<UpdateRecords::TimePoint> UpdateRecords::lastCheck() const
{
    const QJsonValue value = settings_.value(QLatin1String(lastCheckKey));
    // An infinite or NaN double has no count of clock ticks to convert to, so it reads as no check
    // made.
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
    // A stored false is an answer and is returned as one; only a value that isn't a bool gives
    // none.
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
    // toBool() gives false for an undefined value, so nothing need be stored before the first
    // launch.
    return settings_.value(QLatin1String(launchedBeforeKey)).toBool();
}

void UpdateRecords::setHasLaunchedBefore()
{
    settings_.set(QLatin1String(launchedBeforeKey), true);
}

std::optional<QString> UpdateRecords::installedVersion() const
{
    return textOf(settings_.value(QLatin1String(installedVersionKey)));
}

void UpdateRecords::setInstalledVersion(const std::optional<QString>& version)
{
    if (version)
        settings_.set(QLatin1String(installedVersionKey), *version);
    else
        settings_.remove(QLatin1String(installedVersionKey));
}

} // namespace vellumbry::app
