#pragma once

#include "Appcast.h"
#include "ArchiveCheck.h"
#include "InstallLocation.h"
#include "MainThreadPost.h"
#include "UpdateRecords.h"
#include "UserDriver.h"
#include "WorkFolder.h"

#include "base/Cancellation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

// Installs one release in place of the running program, telling the user driver each step:
// downloads the archive over https (no more bytes than the feed announces), checks its length,
// SHA-256 and Ed25519 signature against the build's key, unpacks it into a work folder beside the
// installed tree (WorkFolder: inside its prefix, so that renames stay on one file system), checks
// that the tree it holds is the version offered and newer than the running one, asks to install
// and relaunch, puts the files in place (TreeReplacement), starts the new program with this one's
// arguments once this one has ended, and quits through the app's normal quit, which saves what is
// pending. Any failure leaves the installed tree as it was and tells why in one sentence; the work
// folder goes with the installation however it ends, a quit included. Lives on the main thread;
// unpacking, replacing and removing the work folder run one after another on a worker of its own,
// and report back.
class UpdateInstallation : public QObject {
    Q_OBJECT
public:
    // Returns false, with the reason, when the program couldn't be started again.
    using Relaunch = std::function<bool(const QString& program, const QStringList& arguments, QString& error)>;

    struct Services {
        std::shared_ptr<HTTPClient> client;
        ArchiveCheck::PublicKey key {};
        InstallLocation location;
        QString currentVersion; // of the running program
        QStringList arguments; // the running program's, for the new one
        UpdateRecords records;
        Relaunch relaunch;
        std::function<void()> quit; // the app's normal quit
    };

    // `ended` runs once, on a later turn of the event loop, when the installation is over
    // without quitting: done with an error shown, cancelled or put off.
    UpdateInstallation(AppcastItem item, Services services, UserDriver& driver, std::function<void()> ended,
        QObject* parent = nullptr);
    // Stops what runs and waits for it; the work folder goes, unless the files are being put in
    // place: then the replacement finishes or undoes itself first.
    ~UpdateInstallation() override;

    void start();
    const AppcastItem& item() const { return item_; }

private:
    void downloaded(std::optional<std::string> archive, QString failure);
    void unpacked(QString failure, std::string version);
    void readyAnswered(UpdateUserChoice choice);
    void replaced(QString failure);
    void fail(const QString& sentence);
    void end();
    // Once, on the worker after whatever runs there.
    void removeWork();

    AppcastItem item_;
    Services services_;
    UserDriver& driver_;
    std::function<void()> ended_;
    std::optional<WorkFolder> work_;
    // The version the unpacked tree holds.
    std::string version_;
    CancelToken cancel_;
    std::uint64_t received_ = 0;
    bool over_ = false;
    // The files are being put in place: from then on the replacement alone cleans up, keeping
    // what it could not put back.
    bool replacing_ = false;
    bool installed_ = false;
    bool removing_ = false;
    // Brings the network's and the worker's results back to this object while it exists.
    MainThreadPost mainThread_;
    // One thread, so that the unpacking, the replacement and the removal of the work folder run
    // in the order they were asked for, never side by side. Declared last: it is waited for
    // before anything else goes.
    QThreadPool worker_;
};

} // namespace vellumbry::app
