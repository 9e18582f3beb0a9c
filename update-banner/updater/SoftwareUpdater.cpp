#include "SoftwareUpdater.h"

#include "HTTPSFetch.h"
#include "Mailbox.h"

#include "base/AtomicFile.h"
#include "transport/HTTPClient.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace vellumbry::app {

namespace {

constexpr const char* notHTTPS = "The update feed’s address isn’t an https address.";

QString failureOf(const HTTPSFetch::Outcome& outcome)
{
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::exception& error) {
            return QString::fromStdString(error.what());
        }
    }
    const int status = outcome.response->status;
    if (status >= 200 && status < 300)
        return {};
    return QStringLiteral("The update feed answered with status %1.").arg(status);
}

} // namespace

SoftwareUpdater::SoftwareUpdater(Configuration configuration, Services services, UserDriver& driver, QObject* parent)
    : QObject(parent)
    , configuration_(std::move(configuration))
    , services_(std::move(services))
    , driver_(driver)
    , mailbox_(std::make_shared<Mailbox>(this))
{
    nextCheck_.setSingleShot(true);
    connect(&nextCheck_, &QTimer::timeout, this, &SoftwareUpdater::checkInBackground);
}

SoftwareUpdater::~SoftwareUpdater()
{
    mailbox_->close();
    if (check_)
        check_->cancel.cancel();
}

void SoftwareUpdater::start()
{
    if (!configuration_.feedURL)
        return;
    if (!isHTTPS(*configuration_.feedURL))
        throw UpdaterError(notHTTPS);
    using namespace std::chrono;
    milliseconds delay = configuration_.launchDelay;
    if (const auto last = services_.records.lastCheck()) {
        const auto since = duration_cast<milliseconds>(services_.clock() - *last);
        // A last check in the future means the clock was set back: check as if it were due.
        if (since >= milliseconds::zero() && since < configuration_.checkInterval)
            delay = std::max(delay, configuration_.checkInterval - since);
    }
    scheduleAfter(delay);
}

bool SoftwareUpdater::isHTTPS(const QUrl& url)
{
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

void SoftwareUpdater::checkForUpdates()
{
    check(true);
}

void SoftwareUpdater::checkInBackground()
{
    check(false);
}

std::optional<std::chrono::milliseconds> SoftwareUpdater::scheduledDelay() const
{
    if (!nextCheck_.isActive())
        return std::nullopt;
    return scheduledDelay_;
}

void SoftwareUpdater::check(bool userInitiated)
{
    if (!configuration_.feedURL)
        return;
    if (offer_) {
        // One offer at a time: asking again shows the one there is; the schedule waits for it.
        if (userInitiated)
            driver_.showUpdateInFocus();
        else
            scheduleAfter(configuration_.checkInterval);
        return;
    }
    if (check_) {
        // The user asked while the schedule's check runs: its outcome is theirs now.
        if (userInitiated && !check_->userInitiated) {
            check_->userInitiated = true;
            driver_.showUserInitiatedUpdateCheck([this, id = check_->id] {
                if (check_ && check_->id == id)
                    check_->cancel.cancel();
            });
        }
        return;
    }
    if (!isHTTPS(*configuration_.feedURL)) {
        if (userInitiated)
            driver_.showUpdaterError(QString::fromUtf8(notHTTPS), [] {});
        return;
    }
    nextCheck_.stop();
    const std::uint64_t id = nextID_++;
    check_ = Check { id, userInitiated, CancelToken() };
    if (userInitiated) {
        driver_.showUserInitiatedUpdateCheck([this, id] {
            if (check_ && check_->id == id)
                check_->cancel.cancel();
        });
    }

    PreparedRequest request;
    request.method = "GET";
    request.url = configuration_.feedURL->toString(QUrl::FullyEncoded).toStdString();
    request.headers = { { "Accept", "application/rss+xml, application/xml;q=0.9, */*;q=0.1" } };
    request.timeout = static_cast<double>(configuration_.requestTimeout.count());
    request.maxBodySize = Appcast::maxSize;
    HTTPSFetch::start(
        services_.client, std::move(request), mailbox_,
        [this, id](HTTPSFetch::Outcome outcome) {
            const QString failure = failureOf(outcome);
            if (!failure.isEmpty()) {
                checked(id, std::nullopt, failure);
                return;
            }
            try {
                const std::string& body = outcome.response->body;
                checked(id, Appcast::read(QByteArray(body.data(), static_cast<qsizetype>(body.size()))), {});
            } catch (const AppcastError& error) {
                checked(id, std::nullopt, QString::fromStdString(error.what()));
            }
        },
        check_->cancel);
}

void SoftwareUpdater::checked(std::uint64_t id, std::optional<std::vector<AppcastItem>> items, const QString& failure)
{
    if (!check_ || check_->id != id)
        return;
    const Check done = *check_;
    check_.reset();
    recordCheck();
    scheduleAfter(configuration_.checkInterval);
    emit checkFinished();
    if (done.cancel.isCancelled())
        return;
    if (!items) {
        if (done.userInitiated)
            driver_.showUpdaterError(failure, [] {});
        else
            qWarning("The update check failed: %s", qUtf8Printable(failure));
        return;
    }
    // The user who asks is shown even the version they skipped.
    const auto skipped = done.userInitiated ? std::nullopt : services_.records.skippedVersion();
    auto update = Appcast::newestUpdate(*items, configuration_.currentVersion, skipped);
    if (!update) {
        if (done.userInitiated)
            driver_.showUpdateNotFound([] {});
        return;
    }
    const std::uint64_t offerID = nextID_++;
    offer_ = Offer { offerID, *update };
    driver_.showUpdateFound(*update, UpdateState { done.userInitiated, 0 },
        [this, offerID](UpdateUserChoice choice) { answer(offerID, choice); });
}

void SoftwareUpdater::answer(std::uint64_t offerID, UpdateUserChoice choice)
{
    if (!offer_ || offer_->id != offerID)
        return;
    const AppcastItem item = std::move(offer_->item);
    offer_.reset();
    switch (choice) {
    case UpdateUserChoice::skip:
        try {
            services_.records.setSkippedVersion(item.version);
        } catch (const FileError& error) {
            qWarning("The skipped version could not be saved: %s", error.what());
        }
        break;
    case UpdateUserChoice::install:
        if (item.releasePage.scheme() == QStringLiteral("https"))
            services_.openURL(item.releasePage);
        break;
    case UpdateUserChoice::dismiss:
        break;
    }
    driver_.dismissUpdateInstallation();
}

void SoftwareUpdater::scheduleAfter(std::chrono::milliseconds delay)
{
    scheduledDelay_ = std::chrono::milliseconds(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, INT_MAX));
    nextCheck_.start(scheduledDelay_);
}

void SoftwareUpdater::recordCheck()
{
    try {
        services_.records.setLastCheck(services_.clock());
    } catch (const FileError& error) {
        qWarning("The time of the update check could not be saved: %s", error.what());
    }
}

} // namespace vellumbry::app
