#pragma once

#include "Appcast.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace vellumbry::app {

// How an update of the feed would be installed here: in place, or by the user from its release
// page, and why.
enum class UpdateInstallWay {
    inPlace, // downloaded, checked, unpacked and put in place of this install, then relaunched
    noArchive, // the release carries no archive
    noKey, // this build was given no key to check archives with
    notMadeInstall, // this copy runs from somewhere `make install` didn't lay out
    notWritable, // the user can't write where this copy is installed
};

// The state of the check that found an update.
struct UpdateState {
    bool userInitiated = false;
    // 0 not downloaded, 1 downloaded, 2 installing. An update is offered before it is
    // downloaded, so it is 0; the banner still reads it as the other stages would come.
    int stage = 0;
    UpdateInstallWay installWay = UpdateInstallWay::noArchive;
};

// The user's answer to an update found or ready: 0 skip this version, 1 install, 2 dismiss.
enum class UpdateUserChoice { skip = 0, install = 1, dismiss = 2 };

// Asking, once, whether the updater may check on its own.
struct UpdatePermissionRequest {
    QString appName;
};
struct UpdatePermissionResponse {
    bool automaticallyChecks = false;
};

// How the updater talks to the user: it calls the driver at each step, and every callback it
// hands over must be called exactly once (the cancellations and the retry at most once), or the
// updater waits for it. All on the main thread.
class UserDriver {
public:
    using Reply = std::function<void(UpdateUserChoice)>;
    using PermissionReply = std::function<void(UpdatePermissionResponse)>;
    using Acknowledgement = std::function<void()>;
    using Cancellation = std::function<void()>;
    using Retry = std::function<void()>;

    virtual ~UserDriver() = default;

    // On the second launch, when the user hasn't said yet whether to check automatically.
    virtual void showUpdatePermissionRequest(const UpdatePermissionRequest& request, PermissionReply reply) = 0;
    // A check the user started is under way; calling `cancel` gives up on it.
    virtual void showUserInitiatedUpdateCheck(Cancellation cancel) = 0;
    virtual void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) = 0;
    // The notes behind an offered update's release-notes link, when its feed item has none.
    virtual void showUpdateReleaseNotes(const QByteArray& notes) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const QString& message) = 0;
    // A check the user started found nothing newer.
    virtual void showUpdateNotFound(Acknowledgement acknowledgement) = 0;
    // A check the user started, or an installation, failed; `message` is one sentence.
    virtual void showUpdaterError(const QString& message, Acknowledgement acknowledgement) = 0;
    // The update's archive is being downloaded; calling `cancel` stops that and the installation.
    virtual void showDownloadInitiated(Cancellation cancel) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    // `length` bytes more arrived.
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double fraction) = 0;
    // Unpacked and checked: install now (and relaunch), or not (dismiss).
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    // The new files are being put in place; `retry` asks the app to quit again when it didn't.
    virtual void showInstallingUpdate(bool applicationTerminated, Retry retry) = 0;
    // At the first start after an update was installed.
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    // At a start that found an installation cut short in the middle of putting its files in
    // place, and undid it, or couldn't mend it whole: `message` says which, in one sentence.
    virtual void showInstallationInterrupted(const QString& message, Acknowledgement acknowledgement) = 0;
    // The user asked to check again while an update is on offer: bring it to the front.
    virtual void showUpdateInFocus() = 0;
    // The offer or the installation is over (answered, done or taken back): whatever shows it goes.
    virtual void dismissUpdateInstallation() = 0;
};

} // namespace vellumbry::app
