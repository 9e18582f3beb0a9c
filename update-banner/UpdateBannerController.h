#pragma once

#include "UpdateBanner.h"
#include "UpdateBannerUserDriver.h"
#include "updater/SoftwareUpdater.h"

#include <QObject>

#include <memory>

namespace vellumbry::app {

// Owns the updater and the banner's driver that it talks to the user through. Made once by the
// app when its window stands. Main thread.
class UpdateBannerController : public QObject {
    Q_OBJECT
public:
    // Starts the updater when `startingUpdater`; a failure to start is logged, and the
    // controller stays usable.
    UpdateBannerController(bool startingUpdater, SoftwareUpdater::Configuration configuration,
        SoftwareUpdater::Services services, std::unique_ptr<UserDriver> standard, UpdateBanner& banner,
        QObject* parent = nullptr);

    SoftwareUpdater& updater() { return *updater_; }
    UpdateBannerUserDriver& userDriver() { return *userDriver_; }

    // The updater's check with its own windows for the outcome.
    void checkForUpdates();
    void start();

private:
    // Declared first: the updater holds on to it and goes before it.
    std::unique_ptr<UpdateBannerUserDriver> userDriver_;
    std::unique_ptr<SoftwareUpdater> updater_;
};

} // namespace vellumbry::app
