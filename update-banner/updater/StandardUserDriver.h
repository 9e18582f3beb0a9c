#pragma once

#include "UserDriver.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>

class QProgressBar;
class QPushButton;

namespace vellumbry::app {

class UpdateProgressWindow;

// The updater's own windows: a dialog for an update found, the question whether to check on
// its own, one progress window for downloading, unpacking and installing (with Cancel, then
// "Install and Relaunch"), alerts for "no update" and failures, and once after a relaunch the
// version now running. None of them blocks: each answers its callback when it closes. Every one
// is marked as the updater's (`updaterWindowProperty`), so that the app's window rules leave them
// out and can move them. Main thread.
class StandardUserDriver final : public UserDriver {
public:
    using OpenURL = std::function<void(const QUrl&)>;

    StandardUserDriver(QString appName, QString currentVersion, OpenURL openURL);
    ~StandardUserDriver() override;
    StandardUserDriver(const StandardUserDriver&) = delete;
    StandardUserDriver& operator=(const StandardUserDriver&) = delete;

    const QString& appName() const { return appName_; }
    const QString& currentVersion() const { return currentVersion_; }
    // The window the dialogs belong to; they are made without one before it stands.
    void setParentWindow(QWidget* window) { parentWindow_ = window; }

    void showUpdatePermissionRequest(const UpdatePermissionRequest& request, PermissionReply reply) override;
    void showUserInitiatedUpdateCheck(Cancellation cancel) override;
    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    void showUpdateReleaseNotes(const QByteArray& notes) override;
    void showUpdateReleaseNotesFailedToDownload(const QString& message) override;
    void showUpdateNotFound(Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override;
    void showDownloadInitiated(Cancellation cancel) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(bool applicationTerminated, Retry retry) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void showInstallationInterrupted(const QString& message, Acknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    // The dialog of the update on offer, and the progress window, while they are open.
    QDialog* updateDialog() const { return updateDialog_; }
    UpdateProgressWindow* progressWindow() const { return progress_; }

    static constexpr const char* updateDialogName = "softwareUpdate";
    // Set to true on every window of the updater.
    static constexpr const char* updaterWindowProperty = "vellumbryUpdaterWindow";

private:
    UpdateProgressWindow* progress();
    void showAlert(const QString& title, const QString& message, bool isWarning, Acknowledgement acknowledgement);

    QString appName_;
    QString currentVersion_;
    OpenURL openURL_;
    QPointer<QWidget> parentWindow_;
    QPointer<QDialog> updateDialog_;
    QPointer<QLabel> updateNotes_;
    QPointer<UpdateProgressWindow> progress_;
};

// The one window of an installation under way: what it does now, a bar, and its buttons. The
// driver sets its stage; closing it (Escape too) is the answer of its Cancel button, and Return
// is "Install and Relaunch" once the update is ready. While the update is unpacked or put in
// place there is nothing to cancel: closing the window only hides it.
class UpdateProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateProgressWindow(const QString& appName, QWidget* parent);

    void downloading(std::function<void()> cancel);
    void setExpectedLength(std::uint64_t length);
    void addReceived(std::uint64_t length);
    void extracting();
    void setExtracted(double fraction);
    void readyToInstall(std::function<void(UpdateUserChoice)> reply);
    void installing();

    QString statusText() const;
    QString detailText() const;
    // The value and maximum of its bar (both 0 while it only shows that something happens).
    int progressValue() const;
    int progressMaximum() const;
    QPushButton* defaultButton() const { return accept_; }
    QPushButton* cancelButton() const { return cancel_; }

    static constexpr const char* objectNameValue = "updateProgress";

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void answerCancel();

    QString appName_;
    QLabel* status_ = nullptr;
    QLabel* detail_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* accept_ = nullptr;
    std::function<void()> onCancel_;
    std::function<void(UpdateUserChoice)> reply_;
    std::uint64_t expected_ = 0;
    std::uint64_t received_ = 0;
};

} // namespace vellumbry::app
