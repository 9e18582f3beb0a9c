/*
 * Reads the settings into members once and keeps both in step afterwards: a setter swaps the
 * member, signals a change, then writes the setting. Integers read from the settings pass through
 * checks that replace unusable values with defaults.
 */
#include "Preferences.h"

#include <cmath>
#include <limits>

namespace vellumbry::app {

namespace {

    int integerOr(const QJsonValue& value, int fallback)
    {
        if (!value.isDouble())
            return fallback;
        const double number = value.toDouble();
        // Checked while still a double, since converting one outside int's range is undefined.
        // 500.0 gives 500; 500.5 and 3000000000 give the fallback.
        if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return fallback;
        return static_cast<int>(number);
    }

    int sizeLimitOr(int megabytes)
    {
        return megabytes >= 1 ? megabytes : Preferences::defaultResponseSizeLimit;
    }

}  // namespace

Preferences::Preferences(Settings& settings, QObject* parent) : QObject(parent), settings_(settings)
{
    allowInsecure_ = settings.boolValue("allowInsecure", false);
    const QJsonValue timeout = settings.value("timeout");
    timeout_ = timeout.isDouble() ? timeout.toDouble() : defaultTimeout;
    historyLimit_ = integerOr(settings.value("historyLimit"), defaultHistoryLimit);
    responseBelow_ = settings.boolValue("responseBelow", false);
    // A stored 0 passes integerOr but not sizeLimitOr, so it gives 256.
    responseSizeLimit_ = sizeLimitOr(integerOr(settings.value("responseSizeLimit"), defaultResponseSizeLimit));
}

void Preferences::setAllowInsecure(bool value)
{
    // The member is swapped before the signal, so a slot that calls the getter sees the new value.
    if (std::exchange(allowInsecure_, value) != value)
        emit allowInsecureChanged();
    settings_.set("allowInsecure", value);
}

void Preferences::setTimeout(double value)
{
    if (std::exchange(timeout_, value) != value)
        emit timeoutChanged();
    settings_.set("timeout", value);
}

void Preferences::setHistoryLimit(int value)
{
    if (std::exchange(historyLimit_, value) != value)
        emit historyLimitChanged();
    settings_.set("historyLimit", value);
}

void Preferences::setResponseBelow(bool value)
{
    if (std::exchange(responseBelow_, value) != value)
        emit responseBelowChanged();
    settings_.set("responseBelow", value);
}

void Preferences::setResponseSizeLimit(int megabytes)
{
    // Corrected before the comparison: 0 while the limit is 256 signals nothing and writes 256.
    const int value = sizeLimitOr(megabytes);
    if (std::exchange(responseSizeLimit_, value) != value)
        emit responseSizeLimitChanged();
    settings_.set("responseSizeLimit", value);
}

}  // namespace vellumbry::app
