/*
 * Stands between the updater and its standard windows and diverts background offers to the bar. An
 * offer in the bar is kept in held_ together with the reply the updater waits for; the user's
 * choice comes back through handle(), which empties held_ before it answers. Choosing Install also
 * stores the frame of the bar's window, and the later download, extraction and ready steps centre
 * the standard windows on it. The other steps are passed on to the standard driver.
 */
#include "UpdateBannerUserDriver.h"

#include "UpdateBannerHost.h"

namespace vellumbry::app {

namespace {

// A callback handed on in a wrapper of its own, which calls the one received.
template <class... Arguments> std::function<void(Arguments...)> wrapped(std::function<void(Arguments...)> received)
{
    return [received = std::move(received)](Arguments... values) {
        // An empty callback still gives a callable wrapper, which then does nothing.
        if (received)
            received(values...);
    };
}

} // namespace

// The banner is kept by reference and must outlive the driver, whereas the standard driver is
// owned.
UpdateBannerUserDriver::UpdateBannerUserDriver(
    std::unique_ptr<UserDriver> standard, UpdateBanner& banner, QString currentVersion)
    : standard_(std::move(standard))
    , banner_(banner)
    , currentVersion_(std::move(currentVersion))
{
}

// Clears the shared pointer's target, so a banner handler that has already locked it finds null
// instead of a driver being destroyed.
UpdateBannerUserDriver::~UpdateBannerUserDriver()
{
    *self_ = nullptr;
}

void UpdateBannerUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply)
{
    routeUpdateFound(item, state, std::move(reply));
}

void UpdateBannerUserDriver::routeUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply)
{
    // The window search runs only when the banner places the bar itself, and before the rest.
    const bool hasWindow = !banner_.attachesToWindows() || UpdateBannerHost::bestWindow() != nullptr;
    const UpdateBannerRoute route = UpdateBannerLogic::route(
        state.userInitiated, item.critical, item.informationOnly, banner_.isEnabled(), hasWindow);
    if (route == UpdateBannerRoute::standard) {
        // A background offer that can't use the bar still gets the badge; a check the user started
        // does not.
        if (!state.userInitiated)
            banner_.applyDockBadge();
        standard_->showUpdateFound(item, state, wrapped(std::move(reply)));
        return;
    }
    // A reply held before is dropped unanswered: the updater offers one update at a time and
    // has given up on that one.
    held_ = Held { item, state, std::move(reply) };
    // The offer is held before the bar shows, because handle() ignores a choice while nothing is
    // held.
    banner_.show(makeOffer(item, state, UpdateBanner::appName(), currentVersion_),
        [self = std::weak_ptr<UpdateBannerUserDriver*>(self_)](UpdateBannerChoice choice) {
            if (const auto driver = self.lock(); driver && *driver)
                (*driver)->handle(choice);
        });
}

void UpdateBannerUserDriver::showUpdateInFocus()
{
    // Finishing with showFullWindow brings the banner's handler to handle(), which opens the
    // standard window and focuses it, so this must not also forward the call.
    if (held_) {
        banner_.finish(UpdateBannerChoice::showFullWindow);
        return;
    }
    standard_->showUpdateInFocus();
}

void UpdateBannerUserDriver::dismissUpdateInstallation()
{
    if (held_) {
        // Emptied before the bar is withdrawn, so a choice that arrives after this finds nothing
        // to answer. The held reply is dropped without being called.
        held_.reset();
        // The offer, its handler and the bar go; the last frame stays as it was.
        banner_.withdraw();
    }
    installFrame_.reset();
    // Also the badge a background offer in the standard window put up, with nothing held.
    banner_.clearDockBadge();
    standard_->dismissUpdateInstallation();
}

void UpdateBannerUserDriver::showUpdatePermissionRequest(const UpdatePermissionRequest& request, PermissionReply reply)
{
    standard_->showUpdatePermissionRequest(request, wrapped(std::move(reply)));
}

void UpdateBannerUserDriver::showUserInitiatedUpdateCheck(Cancellation cancel)
{
    standard_->showUserInitiatedUpdateCheck(wrapped(std::move(cancel)));
}

void UpdateBannerUserDriver::showUpdateReleaseNotes(const QByteArray& notes)
{
    standard_->showUpdateReleaseNotes(notes);
}

void UpdateBannerUserDriver::showUpdateReleaseNotesFailedToDownload(const QString& message)
{
    standard_->showUpdateReleaseNotesFailedToDownload(message);
}

void UpdateBannerUserDriver::showUpdateNotFound(Acknowledgement acknowledgement)
{
    standard_->showUpdateNotFound(wrapped(std::move(acknowledgement)));
}

void UpdateBannerUserDriver::showUpdaterError(const QString& message, Acknowledgement acknowledgement)
{
    standard_->showUpdaterError(message, wrapped(std::move(acknowledgement)));
}

void UpdateBannerUserDriver::showDownloadInitiated(Cancellation cancel)
{
    standard_->showDownloadInitiated(wrapped(std::move(cancel)));
    centerUpdaterWindows();
}

void UpdateBannerUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length)
{
    standard_->showDownloadDidReceiveExpectedContentLength(length);
}

void UpdateBannerUserDriver::showDownloadDidReceiveData(std::uint64_t length)
{
    standard_->showDownloadDidReceiveData(length);
}

void UpdateBannerUserDriver::showDownloadDidStartExtractingUpdate()
{
    standard_->showDownloadDidStartExtractingUpdate();
    centerUpdaterWindows();
}

void UpdateBannerUserDriver::showExtractionReceivedProgress(double fraction)
{
    standard_->showExtractionReceivedProgress(fraction);
}

void UpdateBannerUserDriver::showReadyToInstallAndRelaunch(Reply reply)
{
    standard_->showReadyToInstallAndRelaunch(wrapped(std::move(reply)));
    centerUpdaterWindows();
}

void UpdateBannerUserDriver::showInstallingUpdate(bool applicationTerminated, Retry retry)
{
    standard_->showInstallingUpdate(applicationTerminated, wrapped(std::move(retry)));
}

void UpdateBannerUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement)
{
    standard_->showUpdateInstalledAndRelaunched(relaunched, wrapped(std::move(acknowledgement)));
}

void UpdateBannerUserDriver::showInstallationInterrupted(const QString& message, Acknowledgement acknowledgement)
{
    standard_->showInstallationInterrupted(message, wrapped(std::move(acknowledgement)));
}

// Called after the standard driver has been told of a step, so that its window is there to be
// moved. Without an Install choice in the bar there is no frame, and the windows stay where they
// are.
void UpdateBannerUserDriver::centerUpdaterWindows() const
{
    if (installFrame_)
        UpdateBannerHost::centerUpdaterWindows(*installFrame_);
}

UpdateBanner::Offer UpdateBannerUserDriver::makeOffer(
    const AppcastItem& item, const UpdateState& state, const QString& appName, const QString& currentVersion)
{
    UpdateBanner::Offer offer;
    offer.appName = appName;
    offer.version = item.displayVersion;
    offer.currentVersion = currentVersion;
    offer.notes = UpdateBannerLogic::plainNotes(item.description, item.descriptionFormat);
    // The item's own notes link comes before the full release notes; with neither, the offer has
    // no link.
    offer.notesURL = item.releaseNotesLink ? item.releaseNotesLink : item.fullReleaseNotesLink;
    switch (state.stage) {
    case 1:
        offer.stage = UpdateBannerStage::downloaded;
        break;
    case 2:
        offer.stage = UpdateBannerStage::installing;
        break;
    // Stage 0, and a number outside the known ones, counts as not downloaded.
    default:
        offer.stage = UpdateBannerStage::notDownloaded;
        break;
    }
    offer.installWay = state.installWay;
    return offer;
}

void UpdateBannerUserDriver::handle(UpdateBannerChoice choice)
{
    if (!held_)
        return;
    // Taken out of the member before the reply runs, since the reply may call back into this
    // driver. A new offer stored during that call would otherwise be wiped, and a second choice
    // could answer twice.
    Held held = std::move(*held_);
    held_.reset();
    switch (choice) {
    case UpdateBannerChoice::install:
        // finish() kept the frame of the bar's window just before it called this.
        installFrame_ = banner_.lastFrame();
        // The frame is stored first because the reply may lead straight to
        // showDownloadInitiated(), which centres on it.
        held.reply(UpdateUserChoice::install);
        return;
    case UpdateBannerChoice::later:
        // An older frame must not place windows of an update that was not installed from this bar.
        installFrame_.reset();
        held.reply(UpdateUserChoice::dismiss);
        return;
    case UpdateBannerChoice::skip:
        installFrame_.reset();
        held.reply(UpdateUserChoice::skip);
        return;
    case UpdateBannerChoice::showFullWindow:
        installFrame_.reset();
        // The updater's reply goes along unanswered, so the choice in the standard window becomes
        // its one answer. The window is shown before it is asked to take the focus.
        standard_->showUpdateFound(held.item, held.state, std::move(held.reply));
        standard_->showUpdateInFocus();
        return;
    }
}

} // namespace vellumbry::app
