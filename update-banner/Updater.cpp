#include "Updater.h"

#include "updater/HTTPSFetch.h"
#include "updater/UpdateTexts.h"

#include "transport/URLError.h"

namespace vellumbry::app {

Updater::Updater(
    UpdateBannerController& controller, std::shared_ptr<HTTPClient> client, ShowAlert showAlert, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , client_(std::move(client))
    , showAlert_(std::move(showAlert))
{
}

Updater::~Updater()
{
    mainThread_.close();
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
    HTTPSFetch::start(client_, std::move(request), mainThread_, [this](HTTPSFetch::Outcome outcome) {
        if (outcome.response)
            probed(probeResult(outcome.response->status));
        else
            probed(FeedProbeResult::failed, failureCause(outcome.error));
    });
}

QString Updater::failureCause(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const URLError& failure) {
        switch (failure.code()) {
        case URLError::Code::timedOut:
        case URLError::Code::cannotFindHost:
        case URLError::Code::cannotConnectToHost:
        case URLError::Code::notConnectedToInternet:
        case URLError::Code::networkConnectionLost:
            // The connection is the likely cause: the usual advice says so.
            return {};
        default:
            return QString::fromStdString(failure.what());
        }
    } catch (const std::exception& failure) {
        return QString::fromStdString(failure.what());
    }
}

void Updater::probed(FeedProbeResult result, const QString& cause)
{
    checking_ = false;
    if (result == FeedProbeResult::reachable) {
        controller_.checkForUpdates();
        return;
    }
    showAlert_(UpdateTexts::couldNotCheckTitle(), UpdateTexts::couldNotCheckMessage(UpdateBanner::appName(), cause));
}

} // namespace vellumbry::app
