#include "UpdateInstallation.h"

#include "ArchiveUnpacker.h"
#include "HTTPSFetch.h"
#include "Mailbox.h"
#include "TreeReplacement.h"
#include "UpdateInstallError.h"

#include "transport/HTTPClient.h"
#include "transport/URLError.h"

#include <QThreadPool>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vellumbry::app {

namespace {

// Seconds without a byte before the download gives up.
constexpr double idleTimeout = 30;

QString sentence(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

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
    , mailbox_(std::make_shared<Mailbox>(this))
{
}

UpdateInstallation::~UpdateInstallation()
{
    mailbox_->close();
    cancel_.cancel();
}

void UpdateInstallation::start()
{
    const AppcastArchive& archive = *item_.archive;
    std::string folder = (services_.location.prefix / (std::string(workFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(folder.data()) == nullptr) {
        const int error = errno;
        fail(QStringLiteral("The update couldn’t be prepared in “%1”: %2.")
                 .arg(QString::fromStdString(services_.location.prefix.string()),
                     QString::fromUtf8(std::strerror(error))));
        return;
    }
    work_ = folder;

    driver_.showDownloadInitiated([this, mailbox = mailbox_] {
        // The user may cancel after the download, when the worker runs: that one sees the token.
        mailbox->post([this] {
            cancel_.cancel();
            if (!over_)
                end();
        });
    });
    driver_.showDownloadDidReceiveExpectedContentLength(archive.length);

    PreparedRequest request;
    request.method = "GET";
    request.url = archive.url.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = idleTimeout;
    request.maxBodySize = archive.length;
    HTTPSFetch::start(
        services_.client, std::move(request), mailbox_,
        [this](HTTPSFetch::Outcome outcome) {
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
    if (archive->size() > received_) {
        driver_.showDownloadDidReceiveData(archive->size() - received_);
        received_ = archive->size();
    }
    driver_.showDownloadDidStartExtractingUpdate();
    const auto expected = expectedOf(*item_.archive);
    const auto key = services_.key;
    const auto into = work_ / "new";
    QThreadPool::globalInstance()->start(
        [archive = std::move(*archive), expected, key, into, cancel = cancel_, mailbox = mailbox_, this]() mutable {
            QString failure;
            try {
                ArchiveCheck::check(archive, expected, key);
                std::filesystem::create_directory(into);
                double told = 0;
                unpackArchive(
                    archive, into,
                    [&](double fraction) {
                        if (fraction - told < 0.01 && fraction < 1)
                            return;
                        told = fraction;
                        mailbox->post([this, fraction] {
                            if (!over_)
                                driver_.showExtractionReceivedProgress(fraction);
                        });
                    },
                    cancel);
                TreeReplacement::checkTree(into);
            } catch (const CancellationError&) {
                return;
            } catch (const UpdateInstallError& error) {
                failure = sentence(error);
            } catch (const std::filesystem::filesystem_error& error) {
                failure = QStringLiteral("The update couldn’t be unpacked: %1.")
                              .arg(QString::fromStdString(error.code().message()));
            }
            mailbox->post([this, failure] { unpacked(failure); });
        });
}

void UpdateInstallation::unpacked(QString failure)
{
    if (over_)
        return;
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    driver_.showReadyToInstallAndRelaunch([this, mailbox = mailbox_](UpdateUserChoice choice) {
        mailbox->post([this, choice] { readyAnswered(choice); });
    });
}

void UpdateInstallation::readyAnswered(UpdateUserChoice choice)
{
    if (over_)
        return;
    if (choice != UpdateUserChoice::install) {
        end();
        return;
    }
    driver_.showInstallingUpdate(false, [this, mailbox = mailbox_] {
        // Asking again is for a quit that didn't happen; before the files are in there is none.
        mailbox->post([this] {
            if (installed_)
                services_.quit();
        });
    });
    replacing_ = true;
    QThreadPool::globalInstance()->start([prefix = services_.location.prefix, work = work_, mailbox = mailbox_, this] {
        QString failure;
        try {
            TreeReplacement::replace(prefix, work / "new", work);
        } catch (const UpdateInstallError& error) {
            failure = sentence(error);
        }
        mailbox->post([this, failure] { replaced(failure); });
    });
}

void UpdateInstallation::replaced(QString failure)
{
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    installed_ = true;
    try {
        services_.records.setInstalledVersion(item_.version);
    } catch (const std::exception& error) {
        // The new version runs all the same; it only won't say so once.
        qWarning("The installed version could not be recorded: %s", error.what());
    }
    QString error;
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
    QMetaObject::invokeMethod(
        this, [ended = ended_] { ended(); }, Qt::QueuedConnection);
}

void UpdateInstallation::removeWork()
{
    if (work_.empty())
        return;
    // A worker still unpacking stops at its next entry; what it leaves is gone with the folder
    // once it has stopped, so the folder is removed on the pool after it.
    QThreadPool::globalInstance()->start([work = work_] {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    });
}

} // namespace vellumbry::app
