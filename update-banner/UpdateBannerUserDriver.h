#pragma once

#include "UpdateBanner.h"
#include "updater/StandardUserDriver.h"
#include "updater/UserDriver.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace vellumbry::app {

// The updater's driver in the app: an ordinary update found in the background goes to the bar
// in the main window; every other step goes to the updater's standard windows unchanged.
// Main thread.
class UpdateBannerUserDriver final : public UserDriver {
public:
    UpdateBannerUserDriver(std::unique_ptr<StandardUserDriver> standard, UpdateBanner& banner);
    ~UpdateBannerUserDriver() override;

    StandardUserDriver& standard() { return *standard_; }
    bool isHolding() const { return held_.has_value(); }

    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;
    void showUserInitiatedUpdateCheck(Cancellation cancel) override;
    void showUpdateNotFound(Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override;

    // The offer the bar shows for an update of the feed.
    static UpdateBanner::Offer makeOffer(
        const AppcastItem& item, const UpdateState& state, const QString& appName, const QString& currentVersion);
    // The user's answer in the bar: exactly one reply, or the offer handed to the standard
    // window. Nothing when no offer is held.
    void handle(UpdateBannerChoice choice);

private:
    // The update on offer in the bar, with the reply the updater waits for.
    struct Held {
        AppcastItem item;
        UpdateState state;
        Reply reply;
    };

    std::unique_ptr<StandardUserDriver> standard_;
    UpdateBanner& banner_;
    std::optional<Held> held_;
    // Lets the banner's handler find out that this driver is gone.
    std::shared_ptr<UpdateBannerUserDriver*> self_ = std::make_shared<UpdateBannerUserDriver*>(this);
};

} // namespace vellumbry::app
