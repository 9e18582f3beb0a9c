#pragma once

#include <QJsonValue>
#include <QString>

namespace vellumbry::app {

// Where the updater keeps the few values it remembers between runs: named values in the app's
// settings, which the app hands the banner (UpdateBannerApp). Main thread.
class UpdateSettings {
public:
    virtual ~UpdateSettings() = default;

    // An absent value is undefined.
    virtual QJsonValue value(const QString& key) const = 0;
    // Keeps the value, also when it couldn't be written down: then it throws FileError, and the
    // value holds for this run.
    virtual void set(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace vellumbry::app
