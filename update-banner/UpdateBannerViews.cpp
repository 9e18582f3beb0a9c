/*
 * Builds one set of update services from the build's configuration and gives it to the registry's
 * update command and to a launch hook. Both closures share its ownership, so it lives as long as
 * either does.
 */
#include "UpdateBannerViews.h"

#include "UpdateServices.h"

#include "AppModel.h"
#include "widgets/ViewRegistry.h"

#include <QCoreApplication>

#include <memory>

namespace vellumbry::app {

void registerUpdateBannerViews(ViewRegistry& views)
{
    auto services = std::make_shared<UpdateServices>(UpdateConfiguration::fromBuild(
        QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationVersion()));
    views.checkForUpdates
        = [services](const ViewContext& context) { services->checkForUpdates(context.model.settings()); };
    views.launchHooks.push_back([services](const ViewContext& context, QWidget* mainWindow) {
        services->launched(context.model.settings(), mainWindow);
    });
}

} // namespace vellumbry::app
