#pragma once

#include "UpdateBanner.h"
#include "UpdateBannerApp.h"
#include "UpdateBannerController.h"
#include "Updater.h"
#include "updater/UpdateConfiguration.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

class StandardUserDriver;

// Everything of updates the app holds: the one banner, and, once the window stands or the
// user first asks, the controller with its updater and the menu command's side. The updater
// installs in place of this program when it runs from a tree `make install` laid out where the
// user may write, and relaunches it with the arguments it was started with. Made by the app's
// composition root, with what the banner takes from the app. Main thread.
class UpdateServices {
public:
    UpdateServices(UpdateConfiguration configuration, UpdateBannerApp app);
    ~UpdateServices();
    UpdateServices(const UpdateServices&) = delete;
    UpdateServices& operator=(const UpdateServices&) = delete;

    UpdateBanner& banner() { return *banner_; }
    // The window stands: the updater starts its schedule, and its windows belong to this one.
    void launched(QWidget* mainWindow);
    // "Check for Updates…".
    void checkForUpdates();

    UpdateBannerController* controller() const { return controller_.get(); }

    // Opens https addresses in the browser, and nothing else.
    static void openHTTPS(const QUrl& url);

private:
    void make();

    UpdateConfiguration configuration_;
    UpdateBannerApp app_;
    // Declared in the order they are needed; they go in reverse.
    std::unique_ptr<UpdateBanner> banner_;
    std::shared_ptr<HTTPClient> client_;
    std::unique_ptr<UpdateBannerController> controller_;
    StandardUserDriver* standard_ = nullptr; // the controller's driver holds it
    std::unique_ptr<Updater> updater_;
    QPointer<QWidget> mainWindow_;
};

} // namespace vellumbry::app
