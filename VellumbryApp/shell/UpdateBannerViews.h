#pragma once

#include "update-banner/updater/UpdateSettings.h"

namespace vellumbry::app {

class Settings;
class ViewRegistry;

// The app's settings, where the update banner keeps the few values it remembers between runs.
class SettingsForUpdates final : public UpdateSettings {
public:
    explicit SettingsForUpdates(Settings& settings)
        : settings_(settings)
    {
    }

    QJsonValue value(const QString& key) const override;
    void set(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

private:
    Settings& settings_;
};

// Puts the update banner's command and launch hook into their places, giving the banner what it
// takes from the app.
void registerUpdateBannerViews(ViewRegistry& views);

} // namespace vellumbry::app
