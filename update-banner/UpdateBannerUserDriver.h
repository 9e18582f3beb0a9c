#pragma once

#include "UpdateBanner.h"
#include "updater/UserDriver.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace vellumbry::app {

// The updater's driver in the app: an ordinary update found in the background goes to the bar
// in the best window; every other step goes to the updater's standard windows, each callback
// handed on in a wrapper of its own. After the user chose Install in the bar, the standard
// progress windows are centred over the window that held the bar. Main thread.
class UpdateBannerUserDriver final : public UserDriver {
public:
    UpdateBannerUserDriver(std::unique_ptr<UserDriver> standard, UpdateBanner& banner, QString currentVersion);
    ~UpdateBannerUserDriver() override;

    UserDriver& standard() { return *standard_; }
    bool isHolding() const { return held_.has_value(); }
    // The frame of the window that held the bar when the user chose Install; none otherwise.
    const std::optional<QRectF>& installFrame() const { return installFrame_; }

    void showUpdatePermissionRequest(const UpdatePermissionRequest& request, PermissionReply reply) override;
    void showUserInitiatedUpdateCheck(Cancellation cancel) override;
    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    void showUpdateReleaseNotes(const QByteArray& notes) override;
    void showUpdateReleaseNotesFailedToDownload(const QString& message) override;
    void showUpdateNotFound(Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override;
    void showDownloadInitiated(Cancellation cancel) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(bool applicationTerminated, Retry retry) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void showInstallationInterrupted(const QString& message, Acknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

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

    void routeUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply);
    // Over the window the bar was in when the user chose Install, once the standard window is up.
    void centerUpdaterWindows() const;

    std::unique_ptr<UserDriver> standard_;
    UpdateBanner& banner_;
    QString currentVersion_;
    std::optional<QRectF> installFrame_;
    std::optional<Held> held_;
    // Lets the banner's handler find out that this driver is gone.
    std::shared_ptr<UpdateBannerUserDriver*> self_ = std::make_shared<UpdateBannerUserDriver*>(this);
};

} // namespace vellumbry::app
