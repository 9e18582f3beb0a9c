/*
 * Runs the cycle of checking the feed, offering an update and installing it, with the driver as
 * its face to the user. check() starts a fetch, checked() ends it and may open an offer, answer()
 * closes the offer and may start an installation, and installationEnded() ends that. check_,
 * offer_ and installation_ hold the current step and are used on the main thread, where HTTPSFetch
 * delivers its outcomes. start() comes first: it mends what an interrupted installation left, then
 * sets up the schedule.
 */
#include "SoftwareUpdater.h"

#include "HTTPSFetch.h"
#include "UpdateTexts.h"
#include "VersionComparison.h"

#include "base/AtomicFile.h"
#include "transport/HTTPClient.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace vellumbry::app {

namespace {

constexpr const char* notHTTPS = "The update feed’s address isn’t an https address.";

// Whatever the settings file says when written, the updater goes on; the value holds for this run.
template <class Write> void record(Write write)
{
    try {
        write();
    } catch (const FileError& error) {
        qWarning("An update setting could not be saved: %s", error.what());
    }
}

// An empty string means success. Without an error the outcome must hold a response; a redirect
// that HTTPSFetch didn't follow arrives here as a 3xx and counts as a failure.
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
{
    // Fires once per start, so the next delay is set when a check has ended rather than running on
    // beside it.
    nextCheck_.setSingleShot(true);
    connect(&nextCheck_, &QTimer::timeout, this, &SoftwareUpdater::checkInBackground);
}

SoftwareUpdater::~SoftwareUpdater()
{
    // Closed first: the posted callbacks hold a bare `this`, and from here on they are dropped
    // unrun. Only then is a request still under way told to stop.
    mainThread_.close();
    if (check_)
        check_->cancel.cancel();
}

void SoftwareUpdater::start()
{
    // Before the tests of the feed, so that a build without one, or with a bad address, still
    // mends its tree.
    tellWhatTheLastInstallationDid(mendLeftovers());
    if (!configuration_.feedURL)
        return;
    if (!isHTTPS(*configuration_.feedURL))
        throw UpdaterError(notHTTPS);
    // Three answers are possible: yes schedules a check, no returns without scheduling one, and no
    // answer yet goes on to the question below.
    const auto permitted = services_.records.automaticallyChecks();
    if (permitted) {
        if (*permitted)
            scheduleFirstCheck();
        return;
    }
    // The first launch is only noted; the question waits for a later start.
    if (!services_.records.hasLaunchedBefore()) {
        record([&] { services_.records.setHasLaunchedBefore(); });
        return;
    }
    // The outer lambda touches only its own copy of the post, since the user may answer after the
    // updater is gone. `this` is used inside the posted action, which is then dropped.
    driver_.showUpdatePermissionRequest({}, [this, mainThread = mainThread_](UpdatePermissionResponse response) {
        mainThread.post([this, response] {
            record([&] { services_.records.setAutomaticallyChecks(response.automaticallyChecks); });
            if (response.automaticallyChecks)
                scheduleFirstCheck();
        });
    });
}

std::optional<TreeReplacement::Mended> SoftwareUpdater::mendLeftovers()
{
    const InstallLocation& location = services_.location;
    // Only a copy that runs from a tree's bin/ has a prefix that installations work in.
    if (location.program.filename() != "vellumbry" || location.program.parent_path().filename() != "bin")
        return std::nullopt;
    // Each leftover folder is dealt with; when several held something to mend, the last of them is
    // the one reported.
    std::optional<TreeReplacement::Mended> mended;
    for (const WorkFolder& folder : WorkFolder::leftovers(location.prefix)) {
        auto done = TreeReplacement::mend(location.prefix, folder.path(), configuration_.currentVersion.toStdString());
        if (!done) {
            // Cut short before any file moved: nothing to mend.
            if (!folder.remove())
                qWarning("A work folder of an update could not be removed: %s", folder.path().c_str());
            continue;
        }
        if (!done->problem.empty())
            qWarning("An update cut short could not be mended: %s", done->problem.c_str());
        mended = std::move(done);
    }
    return mended;
}

void SoftwareUpdater::tellWhatTheLastInstallationDid(const std::optional<TreeReplacement::Mended>& mended)
{
    using Way = TreeReplacement::Mended::Way;
    const auto installed = services_.records.installedVersion();
    // Cleared before anything is shown, so a later start doesn't tell of the same installation
    // again.
    if (installed)
        record([&] { services_.records.setInstalledVersion(std::nullopt); });
    const bool mendedWhole = mended && mended->problem.empty();
    // The new program runs: it says so once, also when this start finished its installation. An
    // older one (the update didn't take) says nothing of it, unless it undid it.
    if ((mended && mended->way == Way::finished && mendedWhole)
        || (!mended && installed && compareVersions(*installed, configuration_.currentVersion) == 0)) {
        driver_.showUpdateInstalledAndRelaunched(true, [] {});
        return;
    }
    if (!mended || mended->way == Way::leftAlone)
        return;
    const QString to = QString::fromStdString(mended->versions.to);
    const QString from = QString::fromStdString(mended->versions.from);
    QString message;
    if (mended->way == Way::unreadable)
        message = UpdateTexts::interruptedUnreadable(QString::fromStdString(mended->problem));
    else if (mended->way == Way::undone && mendedWhole)
        message = UpdateTexts::interruptedAndUndone(to, from);
    else if (mended->way == Way::undone)
        message = UpdateTexts::interruptedNotUndone(to, from, QString::fromStdString(mended->problem));
    else
        message = UpdateTexts::interruptedNotFinished(to, QString::fromStdString(mended->problem));
    driver_.showInstallationInterrupted(message, [] {});
}

void SoftwareUpdater::scheduleFirstCheck()
{
    using namespace std::chrono;
    milliseconds delay = configuration_.launchDelay;
    if (const auto last = services_.records.lastCheck()) {
        // With a launch delay of 10 seconds, a daily interval and a last check 20 hours ago, 4
        // hours remain and win over the delay. Had only 5 seconds remained, the 10 would stand.
        const auto since = duration_cast<milliseconds>(services_.clock() - *last);
        // A last check in the future means the clock was set back: check as if it were due.
        if (since >= milliseconds::zero() && since < configuration_.checkInterval)
            delay = std::max(delay, configuration_.checkInterval - since);
    }
    scheduleAfter(delay);
}

// The first obstacle found is the one named, the place before the key and the key before the
// archive. checked() shows the result with the offer and answer() asks again before acting on it.
UpdateInstallWay SoftwareUpdater::installWay(const AppcastItem& item) const
{
    switch (services_.location.refusal) {
    case InstallLocation::Refusal::notMadeInstall:
        return UpdateInstallWay::notMadeInstall;
    case InstallLocation::Refusal::notWritable:
        return UpdateInstallWay::notWritable;
    case InstallLocation::Refusal::none:
        break;
    }
    if (!configuration_.publicKey)
        return UpdateInstallWay::noKey;
    if (!item.archive)
        return UpdateInstallWay::noArchive;
    return UpdateInstallWay::inPlace;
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
    // The whole delay as it was last set, not what remains of it. While a check runs there is
    // none, because check() stops the timer.
    return scheduledDelay_;
}

// An installation, an open offer and a running check are looked for in that order, and each keeps
// a second check from starting. In the first two cases a background call must set the timer again:
// it has fired and won't do so by itself, so the schedule would end there. A running check needs
// no such step, as checked() sets the timer.
void SoftwareUpdater::check(bool userInitiated)
{
    if (!configuration_.feedURL)
        return;
    if (installation_) {
        // One thing at a time: the installation under way is the answer.
        if (userInitiated)
            driver_.showUpdateInFocus();
        else
            scheduleAfter(configuration_.checkInterval);
        return;
    }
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
            // The id ties the button to this check: pressed after its end, it finds no check or
            // another id and does nothing.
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
    // A check the user asks for takes the place of the scheduled one; checked() sets the timer
    // anew from its end.
    nextCheck_.stop();
    // Checks and offers draw from one counter, so an id is not used again for either.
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
    // The callback may hold `this` because closing mainThread_ in the destructor keeps it from
    // running later. The token is the check's own, the one the cancel buttons and the destructor
    // fire.
    HTTPSFetch::start(
        services_.client, std::move(request), mainThread_,
        [this, id](HTTPSFetch::Outcome outcome) {
            const QString failure = failureOf(outcome);
            if (!failure.isEmpty()) {
                checked(id, std::nullopt, failure);
                return;
            }
            try {
                const std::string& body = outcome.response->body;
                // Built from pointer and length, so a zero byte in the body doesn't cut it short.
                // A body that can't be read as a feed ends the check as a failure, like a failed
                // request.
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
    // Copied before the reset, as the rest still needs to know who asked and whether it was
    // cancelled. check_ is emptied before checkFinished goes out, so a listener finds the check
    // over.
    const Check done = *check_;
    check_.reset();
    // A check that failed is not the day's: the next start tries again.
    if (items)
        recordCheck();
    scheduleAfter(configuration_.checkInterval);
    emit checkFinished();
    // Whoever cancelled gets no message, but the next check has been scheduled above all the same.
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
    // The offer takes a copy, as `update` is still read below. Its id goes into the driver's
    // callback, so an answer that comes twice or too late is recognised.
    offer_ = Offer { offerID, *update };
    driver_.showUpdateFound(*update, UpdateState { done.userInitiated, 0, installWay(*update) },
        [this, offerID](UpdateUserChoice choice) { answer(offerID, choice); });
    // The feed's own description wins; one of nothing but blanks counts as missing. The offer is
    // shown first, so the notes arrive at something already on display.
    if ((!update->description || update->description->trimmed().isEmpty()) && update->releaseNotesLink)
        fetchReleaseNotes(*update->releaseNotesLink);
}

void SoftwareUpdater::fetchReleaseNotes(const QUrl& link)
{
    PreparedRequest request;
    request.method = "GET";
    request.url = link.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = static_cast<double>(configuration_.requestTimeout.count());
    request.maxBodySize = Appcast::maxSize;
    const std::uint64_t offerID = offer_->id;
    // No token is passed, so the request runs on when the offer ends; the id decides whether its
    // outcome is still wanted.
    HTTPSFetch::start(services_.client, std::move(request), mainThread_, [this, offerID](HTTPSFetch::Outcome outcome) {
        // Notes for an offer that is over are nobody's.
        if (!offer_ || offer_->id != offerID)
            return;
        const QString failure = failureOf(outcome);
        if (!failure.isEmpty()) {
            // Only the notes are missing then: the offer stays open and can still be answered.
            driver_.showUpdateReleaseNotesFailedToDownload(failure);
            return;
        }
        const std::string& body = outcome.response->body;
        driver_.showUpdateReleaseNotes(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    });
}

void SoftwareUpdater::answer(std::uint64_t offerID, UpdateUserChoice choice)
{
    if (!offer_ || offer_->id != offerID)
        return;
    // Taken out before the offer is closed, because the choices below need it. With offer_ empty,
    // a second answer to the same offer stops at the test above.
    const AppcastItem item = std::move(offer_->item);
    offer_.reset();
    switch (choice) {
    case UpdateUserChoice::skip:
        try {
            services_.records.setSkippedVersion(item.version);
        } catch (const FileError& error) {
            // The choice is then lost, and a later check may offer this version again.
            qWarning("The skipped version could not be saved: %s", error.what());
        }
        break;
    case UpdateUserChoice::install:
        // Returns without dismissing: the driver's display now belongs to the installation, and
        // installationEnded() dismisses it.
        if (installWay(item) == UpdateInstallWay::inPlace) {
            install(item);
            return;
        }
        // Where the update can't be installed in place, the user is sent to its page instead, but
        // only to an https one.
        if (item.releasePage.scheme() == QStringLiteral("https"))
            services_.openURL(item.releasePage);
        break;
    case UpdateUserChoice::dismiss:
        break;
    }
    driver_.dismissUpdateInstallation();
}

void SoftwareUpdater::install(const AppcastItem& item)
{
    // The key can be taken without a test because answer() comes here only for inPlace, which
    // installWay() gives only when there is one.
    UpdateInstallation::Services services { services_.client, *configuration_.publicKey, services_.location,
        configuration_.currentVersion, services_.arguments, services_.records, services_.relaunch, services_.quit };
    installation_
        = std::make_unique<UpdateInstallation>(item, std::move(services), driver_, [this] { installationEnded(); });
    installation_->start();
}

void SoftwareUpdater::installationEnded()
{
    // Called from the installation's own event: it goes once that has returned.
    if (installation_)
        installation_.release()->deleteLater();
    driver_.dismissUpdateInstallation();
}

void SoftwareUpdater::scheduleAfter(std::chrono::milliseconds delay)
{
    // The timer counts milliseconds in an int. An interval of 30 days, 2592000000, would overflow
    // it and is cut to 2147483647, a little under 25 days; a negative delay becomes 0 and fires as
    // soon as the event loop gets to it.
    scheduledDelay_ = std::chrono::milliseconds(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, INT_MAX));
    nextCheck_.start(scheduledDelay_);
}

void SoftwareUpdater::recordCheck()
{
    try {
        // When this can't be saved, the next start reckons from the older time and may check
        // sooner than the interval asks.
        services_.records.setLastCheck(services_.clock());
    } catch (const FileError& error) {
        qWarning("The time of the update check could not be saved: %s", error.what());
    }
}

} // namespace vellumbry::app
