#include "UpdateBannerUserDriver.h"

#include "updater/UpdateTexts.h"

namespace vellumbry::app {

UpdateBannerUserDriver::UpdateBannerUserDriver(std::unique_ptr<StandardUserDriver> standard, UpdateBanner& banner)
    : standard_(std::move(standard))
    , banner_(banner)
{
}

UpdateBannerUserDriver::~UpdateBannerUserDriver()
{
    *self_ = nullptr;
}

void UpdateBannerUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply)
{
    const bool hasWindow = banner_.bestWindow() != nullptr;
    const UpdateBannerRoute route = UpdateBannerLogic::route(
        state.userInitiated, item.critical, item.informationOnly, banner_.isEnabled(), hasWindow);
    if (route == UpdateBannerRoute::standard) {
        if (!state.userInitiated)
            banner_.applyDockBadge();
        standard_->showUpdateFound(item, state, std::move(reply));
        return;
    }
    // A reply held before is dropped unanswered: the updater offers one update at a time and
    // has given up on that one.
    held_ = Held { item, state, std::move(reply) };
    banner_.show(makeOffer(item, state, UpdateBanner::appName(), standard_->currentVersion()),
        [self = std::weak_ptr<UpdateBannerUserDriver*>(self_)](UpdateBannerChoice choice) {
            if (const auto driver = self.lock(); driver && *driver)
                (*driver)->handle(choice);
        });
}

void UpdateBannerUserDriver::showUpdateInFocus()
{
    if (held_) {
        banner_.finish(UpdateBannerChoice::showFullWindow);
        return;
    }
    standard_->showUpdateInFocus();
}

void UpdateBannerUserDriver::dismissUpdateInstallation()
{
    if (held_) {
        held_.reset();
        banner_.withdraw();
    }
    // Also the badge a background offer in the standard window put up, with nothing held.
    banner_.clearDockBadge();
    standard_->dismissUpdateInstallation();
}

void UpdateBannerUserDriver::showUserInitiatedUpdateCheck(Cancellation cancel)
{
    standard_->showUserInitiatedUpdateCheck(std::move(cancel));
}

void UpdateBannerUserDriver::showUpdateNotFound(Acknowledgement acknowledgement)
{
    standard_->showUpdateNotFound(std::move(acknowledgement));
}

void UpdateBannerUserDriver::showUpdaterError(const QString& message, Acknowledgement acknowledgement)
{
    standard_->showUpdaterError(message, std::move(acknowledgement));
}

UpdateBanner::Offer UpdateBannerUserDriver::makeOffer(
    const AppcastItem& item, const UpdateState& state, const QString& appName, const QString& currentVersion)
{
    UpdateBanner::Offer offer;
    offer.appName = appName;
    offer.version = item.displayVersion;
    offer.currentVersion = currentVersion;
    offer.notes = UpdateBannerLogic::plainNotes(item.description, item.descriptionFormat);
    offer.notesURL = item.releaseNotesLink ? item.releaseNotesLink : item.fullReleaseNotesLink;
    switch (state.stage) {
    case 1:
        offer.stage = UpdateBannerStage::downloaded;
        break;
    case 2:
        offer.stage = UpdateBannerStage::installing;
        break;
    default:
        offer.stage = UpdateBannerStage::notDownloaded;
        break;
    }
    return offer;
}

void UpdateBannerUserDriver::handle(UpdateBannerChoice choice)
{
    if (!held_)
        return;
    Held held = std::move(*held_);
    held_.reset();
    switch (choice) {
    case UpdateBannerChoice::install:
        held.reply(UpdateUserChoice::install);
        return;
    case UpdateBannerChoice::later:
        held.reply(UpdateUserChoice::dismiss);
        return;
    case UpdateBannerChoice::skip:
        held.reply(UpdateUserChoice::skip);
        return;
    case UpdateBannerChoice::showFullWindow:
        standard_->showUpdateFound(held.item, held.state, std::move(held.reply));
        standard_->showUpdateInFocus();
        return;
    }
}

} // namespace vellumbry::app
