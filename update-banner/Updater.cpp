/*
 * Runs the user's update check in two steps: a HEAD request finds out whether the feed answers,
 * and only a reachable result hands over to the controller. Once a check is under way, its outcome
 * ends in probed(), which also makes room for the next check. A feed that isn't configured is
 * reported before that, without touching checking_.
 */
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
    // The probe's callback captures this object, so the way back is closed before the members go.
    mainThread_.close();
}

FeedProbeResult Updater::probeResult(int status)
{
    // 405 and 501 refuse the HEAD method, not the feed: 204 and 405 count as reachable, 302 and
    // 404 as failed.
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
        probed(FeedProbeResult::failed, {});
        return;
    }
    PreparedRequest request;
    request.method = "HEAD";
    request.url = feed->toString(QUrl::FullyEncoded).toStdString();
    request.timeout = probeTimeoutSeconds;
    HTTPSFetch::start(client_, std::move(request), mainThread_, [this](HTTPSFetch::Outcome outcome) {
        // No response means the request itself failed, and the error says why. With a response the
        // server was reached, so the failure built from its status leaves the connection advice
        // off.
        if (!outcome.response) {
            probed(FeedProbeResult::failed, failureOf(outcome.error));
            return;
        }
        const int status = outcome.response->status;
        probed(probeResult(status), { QStringLiteral("The update feed answered with status %1.").arg(status) });
    });
}

Updater::Failure Updater::failureOf(const std::exception_ptr& error) const
{
    using UpdateTexts::Unreachable;
    const auto unreachable = [this](Unreachable why) {
        // Dereferenced without a check because checkForUpdates() returns early when there is no
        // feed.
        const QUrl& feed = *controller_.updater().feedURL();
        const QString server
            = feed.port() < 0 ? feed.host() : QStringLiteral("%1:%2").arg(feed.host()).arg(feed.port());
        return Failure { UpdateTexts::couldNotReach(UpdateBanner::appName(), server, why), true };
    };
    try {
        // Rethrowing is how the stored exception gets its type back; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const URLError& failure) {
        switch (failure.code()) {
        case URLError::Code::timedOut:
            return unreachable(Unreachable::timedOut);
        case URLError::Code::cannotFindHost:
            return unreachable(Unreachable::notFound);
        case URLError::Code::cannotConnectToHost:
            return unreachable(Unreachable::refused);
        case URLError::Code::notConnectedToInternet:
            return unreachable(Unreachable::offline);
        case URLError::Code::networkConnectionLost:
            return unreachable(Unreachable::lost);
        default:
            return { QString::fromStdString(failure.what()) };
        }
    } catch (const std::exception& failure) {
        return { QString::fromStdString(failure.what()) };
    }
}

void Updater::probed(FeedProbeResult result, const Failure& failure)
{
    // Cleared before anything is shown or started, so that a new check can be asked for from there
    // on.
    checking_ = false;
    if (result == FeedProbeResult::reachable) {
        controller_.checkForUpdates();
        return;
    }
    showAlert_(UpdateTexts::couldNotCheckTitle(),
        UpdateTexts::couldNotCheckMessage(UpdateBanner::appName(), failure.cause, failure.adviseConnection));
}

} // namespace vellumbry::app
