/*
 * Carries one update from download to relaunch as a chain of steps on the main thread: start,
 * downloaded, unpacked, readyAnswered, replaced. Slow work runs on the network or the worker and
 * posts its result to the next step, with an empty failure text meaning success. Each way out
 * short of quitting goes through end, which sets over_; the steps up to the user's answer check it
 * first, so a late result or answer does nothing. Once replacing_ is set, this class no longer
 * removes the work folder itself.
 */
#include "UpdateInstallation.h"

#include "ArchiveUnpacker.h"
#include "HTTPSFetch.h"
#include "TreeReplacement.h"
#include "UpdateInstallError.h"
#include "VersionComparison.h"

#include "transport/HTTPClient.h"
#include "transport/URLError.h"

#include <QtGlobal>

#include <system_error>

namespace vellumbry::app {

namespace {

// Seconds without a byte before the download gives up.
constexpr double idleTimeout = 30;

QString sentence(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// Gives the sentence for a failed download, or an empty string when the body can be used. An
// outcome without an error must carry a response, which is read unchecked. Only 200 to 299 pass: a
// 304 or a 404 counts as a failure.
QString downloadFailure(const HTTPSFetch::Outcome& outcome)
{
    if (outcome.error) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const URLError& error) {
            if (error.code() == URLError::Code::dataLengthExceedsMaximum)
                return QStringLiteral("The download is longer than the update feed says.");
            return QStringLiteral("The update couldn’t be downloaded: %1").arg(sentence(error));
        } catch (const std::exception& error) {
            return QStringLiteral("The update couldn’t be downloaded: %1").arg(sentence(error));
        }
    }
    const int status = outcome.response->status;
    if (status < 200 || status >= 300)
        return QStringLiteral("The update’s download answered with status %1.").arg(status);
    return {};
}

// The version the unpacked tree holds: the one the feed offered, and newer than the running one.
// The feed alone could offer an older release that was signed once under a newer version.
std::string checkedVersion(const std::filesystem::path& tree, const std::string& offered, const std::string& running)
{
    const auto version = InstallLocation::readVersion(tree / InstallLocation::versionPath);
    if (!version)
        throw UpdateInstallError("The update’s archive doesn’t say which version it holds, so it wasn’t installed.");
    const QString held = QString::fromStdString(*version);
    if (compareVersions(held, QString::fromStdString(offered)) != 0)
        throw UpdateInstallError("The update’s archive holds version " + *version + ", not the " + offered
            + " the update feed offers, so it wasn’t installed.");
    if (compareVersions(held, QString::fromStdString(running)) <= 0)
        throw UpdateInstallError("The update’s archive holds version " + *version + ", which isn’t newer than the "
            + running + " running, so it wasn’t installed.");
    return *version;
}

ArchiveCheck::Expected expectedOf(const AppcastArchive& archive)
{
    ArchiveCheck::Expected expected;
    expected.length = archive.length;
    std::copy(archive.sha256.begin(), archive.sha256.end(), expected.sha256.begin());
    std::copy(archive.ed25519.begin(), archive.ed25519.end(), expected.ed25519.begin());
    return expected;
}

} // namespace

UpdateInstallation::UpdateInstallation(
    AppcastItem item, Services services, UserDriver& driver, std::function<void()> ended, QObject* parent)
    : QObject(parent)
    , item_(std::move(item))
    , services_(std::move(services))
    , driver_(driver)
    , ended_(std::move(ended))
{
    worker_.setMaxThreadCount(1);
}

UpdateInstallation::~UpdateInstallation()
{
    // Closed first, so that results the worker still posts don't come back to an object being
    // destroyed. This way out doesn't pass through end, so ended_ isn't called.
    mainThread_.close();
    cancel_.cancel();
    // A quit (the menu, a signal, the end of the session) while the update downloads, unpacks or
    // waits for the user's word: what it left in the prefix goes with it.
    if (!replacing_)
        removeWork();
    // The worker's tasks hold this object's pointer, so they must be over before its members go.
    // Cancelling cuts an unpacking short, but a replacement isn't given the token and is waited
    // for to its end.
    worker_.waitForDone();
}

// The item must have an archive: it is dereferenced unchecked, here and again in downloaded.
void UpdateInstallation::start()
{
    const AppcastArchive& archive = *item_.archive;
    try {
        work_ = WorkFolder::make(services_.location.prefix);
    } catch (const UpdateInstallError& error) {
        fail(sentence(error));
        return;
    }

    driver_.showDownloadInitiated([this, mainThread = mainThread_] {
        mainThread.post([this] {
            cancel_.cancel();
            if (!over_)
                end();
        });
    });
    driver_.showDownloadDidReceiveExpectedContentLength(archive.length);

    PreparedRequest request;
    request.method = "GET";
    // Fully encoded, because the default form of toString may decode percent escapes, which a
    // request needs intact.
    request.url = archive.url.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = idleTimeout;
    // A body longer than announced stops the fetch with dataLengthExceedsMaximum, which
    // downloadFailure words separately.
    request.maxBodySize = archive.length;
    HTTPSFetch::start(
        services_.client, std::move(request), mainThread_,
        [this](HTTPSFetch::Outcome outcome) {
            // Whoever cancelled has already ended the installation or is destroying it, so there
            // is nothing left to report.
            if (cancel_.isCancelled())
                return;
            const QString failure = downloadFailure(outcome);
            if (!failure.isEmpty()) {
                downloaded(std::nullopt, failure);
                return;
            }
            downloaded(std::move(outcome.response->body), {});
        },
        cancel_, HTTPSFetch::maxRedirects,
        [this](std::size_t received) {
            // The fetch reports totals while the driver wants increments: totals of 400 and then
            // 900 are passed on as 400 and 500. A total that isn't above the highest so far is
            // dropped, which also keeps the unsigned subtraction from wrapping.
            if (over_ || received <= received_)
                return;
            driver_.showDownloadDidReceiveData(received - received_);
            received_ = received;
        });
}

void UpdateInstallation::downloaded(std::optional<std::string> archive, QString failure)
{
    if (over_)
        return;
    if (!archive) {
        fail(failure);
        return;
    }
    // Tells the driver of bytes the progress reports left out: with 900 reported of a body of
    // 1000, the last 100 are added here, so that its count reaches the full size.
    if (archive->size() > received_) {
        driver_.showDownloadDidReceiveData(archive->size() - received_);
        received_ = archive->size();
    }
    driver_.showDownloadDidStartExtractingUpdate();
    const auto expected = expectedOf(*item_.archive);
    const auto key = services_.key;
    const auto into = work_->path() / "new";
    const std::string offered = item_.version.toStdString();
    const std::string running = services_.currentVersion.toStdString();
    worker_.start([archive = std::move(*archive), expected, key, into, offered, running, cancel = cancel_,
                      mainThread = mainThread_, this]() mutable {
        QString failure;
        std::string version;
        try {
            // The order matters: nothing is written to disk until length, digest and signature
            // match, and the version is read only from a tree whose list has been checked.
            ArchiveCheck::check(archive, expected, key);
            std::filesystem::create_directory(into);
            double told = 0;
            unpackArchive(
                archive, into,
                [&](double fraction) {
                    // Posts only steps of at least a hundredth, to spare the main thread: after
                    // 0.50, 0.505 is skipped and 0.52 is told. A fraction of 1 is let through
                    // however small the step, so that the progress ends full.
                    if (fraction - told < 0.01 && fraction < 1)
                        return;
                    told = fraction;
                    mainThread.post([this, fraction] {
                        if (!over_)
                            driver_.showExtractionReceivedProgress(fraction);
                    });
                },
                cancel);
            TreeReplacement::checkTree(into);
            version = checkedVersion(into, offered, running);
        } catch (const CancellationError&) {
            // Nothing is posted: the token is cancelled only by the driver's cancel, by end or by
            // the destructor, and these see to the work folder themselves.
            return;
        } catch (const UpdateInstallError& error) {
            failure = sentence(error);
        } catch (const std::filesystem::filesystem_error& error) {
            failure = QStringLiteral("The update couldn’t be unpacked: %1.")
                          .arg(QString::fromStdString(error.code().message()));
        }
        mainThread.post([this, failure, version] { unpacked(failure, version); });
    });
}

void UpdateInstallation::unpacked(QString failure, std::string version)
{
    if (over_)
        return;
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    version_ = std::move(version);
    driver_.showReadyToInstallAndRelaunch([this, mainThread = mainThread_](UpdateUserChoice choice) {
        mainThread.post([this, choice] { readyAnswered(choice); });
    });
}

void UpdateInstallation::readyAnswered(UpdateUserChoice choice)
{
    if (over_)
        return;
    // Any answer but install gives up the unpacked tree along with the work folder, so a later
    // attempt downloads it again.
    if (choice != UpdateUserChoice::install) {
        end();
        return;
    }
    driver_.showInstallingUpdate(false, [this, mainThread = mainThread_] {
        // Asking again is for a quit that didn't happen; before the files are in there is none.
        mainThread.post([this] {
            if (installed_)
                services_.quit();
        });
    });
    // Before the first file moves: the new version, however it comes to run (the relaunch, or a
    // start after a crash that finishes the replacement), then says once that it was installed.
    try {
        // A record that can't be written is only logged; the replacement goes ahead without it.
        services_.records.setInstalledVersion(QString::fromStdString(version_));
    } catch (const std::exception& error) {
        qWarning("The version being installed could not be recorded: %s", error.what());
    }
    // Set before the task is queued and never cleared, so that neither end nor the destructor
    // queues a removal behind a replacement, even one that failed.
    replacing_ = true;
    const TreeReplacement::Versions versions { services_.currentVersion.toStdString(), version_ };
    worker_.start([prefix = services_.location.prefix, work = work_->path(), versions, mainThread = mainThread_, this] {
        QString failure;
        try {
            TreeReplacement::replace(prefix, work, versions);
        } catch (const UpdateInstallError& error) {
            failure = sentence(error);
        }
        mainThread.post([this, failure] { replaced(failure); });
    });
}

void UpdateInstallation::replaced(QString failure)
{
    if (!failure.isEmpty()) {
        try {
            // Takes back what readyAnswered recorded, or a later start could report a version that
            // never got in.
            services_.records.setInstalledVersion(std::nullopt);
        } catch (const std::exception& error) {
            qWarning("The version that wasn’t installed could not be forgotten: %s", error.what());
        }
        fail(failure);
        return;
    }
    installed_ = true;
    QString error;
    // The path is the same as before, but the file there is now the new program. If starting it
    // fails, the new files stay in place and only the error is shown.
    const QString program = QString::fromStdString(services_.location.program.string());
    if (!services_.relaunch(program, services_.arguments, error)) {
        fail(QStringLiteral("Vellumbry %1 is installed, but it couldn’t be started again (%2): quit Vellumbry and "
                            "start it yourself.")
                 .arg(item_.displayVersion, error));
        return;
    }
    services_.quit();
}

void UpdateInstallation::fail(const QString& sentence)
{
    if (over_)
        return;
    qWarning("The update couldn’t be installed: %s", qUtf8Printable(sentence));
    // Shown before end, because ended_ tells the owner that the installation is over.
    driver_.showUpdaterError(sentence, [] {});
    end();
}

void UpdateInstallation::end()
{
    if (over_)
        return;
    over_ = true;
    cancel_.cancel();
    if (!replacing_)
        removeWork();
    // Queued, so that ended_ may delete this object with none of its methods still on the stack.
    // If the object goes first, Qt drops the call.
    QMetaObject::invokeMethod(
        this, [ended = ended_] { ended(); }, Qt::QueuedConnection);
}

void UpdateInstallation::removeWork()
{
    // Does nothing before the folder is made, or a second time, as when the destructor follows
    // end.
    if (!work_ || removing_)
        return;
    removing_ = true;
    // After the unpacking, when it runs: that stops at its next entry, and what it made by then
    // goes with the folder.
    worker_.start([work = work_->path()] {
        std::error_code error;
        std::filesystem::remove_all(work, error);
        if (error)
            qWarning("The update’s work folder could not be removed: %s", error.message().c_str());
    });
}

} // namespace vellumbry::app
