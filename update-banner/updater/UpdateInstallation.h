#pragma once

#include "Appcast.h"
#include "ArchiveCheck.h"
#include "InstallLocation.h"
#include "UpdateRecords.h"
#include "UserDriver.h"

#include "base/Cancellation.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

class Mailbox;

// Installs one release in place of the running program, telling the user driver each step:
// downloads the archive over https (no more bytes than the feed announces), checks its length,
// SHA-256 and Ed25519 signature against the build's key, unpacks it into a folder beside the
// installed tree (inside its prefix, so that renames stay on one file system), asks to install
// and relaunch, puts the files in place (TreeReplacement), starts the new program with this
// one's arguments once this one has ended, and quits through the app's normal quit, which saves
// what is pending. Any failure leaves the installed tree as it was and tells why in one sentence.
// Lives on the main thread; unpacking and replacing run on a worker and report back.
class UpdateInstallation : public QObject {
    Q_OBJECT
public:
    // Returns false, with the reason, when the program couldn't be started again.
    using Relaunch = std::function<bool(const QString& program, const QStringList& arguments, QString& error)>;

    struct Services {
        std::shared_ptr<HTTPClient> client;
        ArchiveCheck::PublicKey key {};
        InstallLocation location;
        QStringList arguments; // the running program's, for the new one
        UpdateRecords records;
        Relaunch relaunch;
        std::function<void()> quit; // the app's normal quit
    };

    // `ended` runs once, on a later turn of the event loop, when the installation is over
    // without quitting: done with an error shown, cancelled or put off.
    UpdateInstallation(AppcastItem item, Services services, UserDriver& driver, std::function<void()> ended,
        QObject* parent = nullptr);
    ~UpdateInstallation() override;

    void start();
    const AppcastItem& item() const { return item_; }

    // The folder an installation works in: "<prefix>/.vellumbry-update-XXXXXX".
    static constexpr const char* workFolderPrefix = ".vellumbry-update-";

private:
    void downloaded(std::optional<std::string> archive, QString failure);
    void unpacked(QString failure);
    void readyAnswered(UpdateUserChoice choice);
    void replaced(QString failure);
    void fail(const QString& sentence);
    void end();
    void removeWork();

    AppcastItem item_;
    Services services_;
    UserDriver& driver_;
    std::function<void()> ended_;
    std::filesystem::path work_;
    CancelToken cancel_;
    std::uint64_t received_ = 0;
    bool over_ = false;
    // The files are being put in place: from then on the replacement alone cleans up, keeping
    // what it could not put back.
    bool replacing_ = false;
    bool installed_ = false;
    // Brings the network's and the worker's results back to this object while it exists.
    std::shared_ptr<Mailbox> mailbox_;
};

} // namespace vellumbry::app
