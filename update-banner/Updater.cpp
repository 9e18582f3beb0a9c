#include "Updater.h"

#include "Mailbox.h"
#include "updater/HTTPSFetch.h"
#include "updater/UpdateTexts.h"

namespace vellumbry::app {

Updater::Updater(
    UpdateBannerController& controller, std::shared_ptr<HTTPClient> client, ShowAlert showAlert, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , client_(std::move(client))
    , showAlert_(std::move(showAlert))
    , mailbox_(std::make_shared<Mailbox>(this))
{
}

Updater::~Updater()
{
    mailbox_->close();
}

FeedProbeResult Updater::probeResult(int status)
{
    if ((status >= 200 && status < 300) || status == 405 || status == 501)
        return FeedProbeResult::reachable;
    return FeedProbeResult::failed;
}

void Updater::checkForUpdates()
{
    if (checking_)
        return;
    const auto& feed = controller_.updater().feedURL();
    if (!feed) {
        showAlert_(UpdateTexts::noFeed(UpdateBanner::appName()), QString());
        return;
    }
    checking_ = true;
    if (!SoftwareUpdater::isHTTPS(*feed)) {
        probed(FeedProbeResult::failed);
        return;
    }
    PreparedRequest request;
    request.method = "HEAD";
    request.url = feed->toString(QUrl::FullyEncoded).toStdString();
    request.timeout = probeTimeoutSeconds;
    HTTPSFetch::start(client_, std::move(request), mailbox_, [this](HTTPSFetch::Outcome outcome) {
        probed(outcome.response ? probeResult(outcome.response->status) : FeedProbeResult::failed);
    });
}

void Updater::probed(FeedProbeResult result)
{
    checking_ = false;
    if (result == FeedProbeResult::reachable) {
        controller_.checkForUpdates();
        return;
    }
    showAlert_(UpdateTexts::couldNotCheckTitle(), UpdateTexts::couldNotCheckMessage(UpdateBanner::appName()));
}

} // namespace vellumbry::app
