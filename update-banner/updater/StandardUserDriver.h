#pragma once

#include "UserDriver.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <QDialog>

namespace vellumbry::app {

// The updater's own windows: a dialog for an update found, and alerts for "no update" and
// failures of a check the user asked for. None of them blocks: each answers its callback when
// it closes. Main thread.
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

    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;
    void showUserInitiatedUpdateCheck(Cancellation cancel) override;
    void showUpdateNotFound(Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override;

    // The dialog of the update on offer, while it is open.
    QDialog* updateDialog() const { return updateDialog_; }

    static constexpr const char* updateDialogName = "softwareUpdate";

private:
    void showAlert(const QString& title, const QString& message, bool isWarning, Acknowledgement acknowledgement);

    QString appName_;
    QString currentVersion_;
    OpenURL openURL_;
    QPointer<QWidget> parentWindow_;
    QPointer<QDialog> updateDialog_;
};

} // namespace vellumbry::app
