/*
 * Connects the update banner to the app. The check command and the launch hook both reach one
 * UpdateServices, made by whichever of them runs first. The settings adapter forwards reads,
 * writes and removals straight to the app's Settings, which it holds by reference, so the Settings
 * must outlive it.
 */
#include "UpdateBannerViews.h"

#include "ShellTexts.h"

#include "update-banner/UpdateServices.h"

#include "AppModel.h"
#include "Settings.h"
#include "widgets/ViewRegistry.h"

#include <QCoreApplication>

#include <memory>

namespace vellumbry::app {

QJsonValue SettingsForUpdates::value(const QString& key) const
{
    return settings_.value(key);
}

void SettingsForUpdates::set(const QString& key, const QJsonValue& value)
{
    settings_.set(key, value);
}

void SettingsForUpdates::remove(const QString& key)
{
    settings_.remove(key);
}

void registerUpdateBannerViews(ViewRegistry& views)
{
    // Made when the window stands or the user first asks, over the model's settings; then one
    // for the life of the registry.
    auto services = std::make_shared<std::unique_ptr<UpdateServices>>();
    // Both closures below hold a copy of this lambda, and the copies share the one slot, so what
    // either makes the other finds. The context counts on the first call alone.
    const auto servicesFor = [services](const ViewContext& context) -> UpdateServices& {
        if (!*services) {
            *services = std::make_unique<UpdateServices>(
                UpdateConfiguration::fromBuild(
                    QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationVersion()),
                UpdateBannerApp { std::make_shared<SettingsForUpdates>(context.model.settings()), appLanguages() });
        }
        return **services;
    };
    views.checkForUpdates = [servicesFor](const ViewContext& context) { servicesFor(context).checkForUpdates(); };
    views.launchHooks.push_back(
        [servicesFor](const ViewContext& context, QWidget* mainWindow) { servicesFor(context).launched(mainWindow); });
}

} // namespace vellumbry::app
