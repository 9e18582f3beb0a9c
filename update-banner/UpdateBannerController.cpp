/*
 * Wires the updater to the banner's user driver and keeps a failed start from reaching the caller.
 */
#include "UpdateBannerController.h"

#include <QtGlobal>

namespace vellumbry::app {

// The driver is built first, in the header's member order: it reads currentVersion before
// configuration is moved on, and the updater needs the finished driver.
UpdateBannerController::UpdateBannerController(bool startingUpdater, SoftwareUpdater::Configuration configuration,
    SoftwareUpdater::Services services, std::unique_ptr<UserDriver> standard, UpdateBanner& banner, QObject* parent)
    : QObject(parent)
    , userDriver_(std::make_unique<UpdateBannerUserDriver>(std::move(standard), banner, configuration.currentVersion))
    , updater_(std::make_unique<SoftwareUpdater>(std::move(configuration), std::move(services), *userDriver_))
{
    if (startingUpdater)
        start();
}

void UpdateBannerController::checkForUpdates()
{
    updater_->checkForUpdates();
}

void UpdateBannerController::start()
{
    try {
        // Only UpdaterError is caught; another exception type would leave start() and, from there,
        // the constructor.
        updater_->start();
    } catch (const UpdaterError& error) {
        qWarning("UpdateBannerController: the updater failed to start: %s", error.what());
    }
}

} // namespace vellumbry::app
