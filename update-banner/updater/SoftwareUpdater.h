#pragma once

#include "Appcast.h"
#include "ArchiveCheck.h"
#include "InstallLocation.h"
#include "MainThreadPost.h"
#include "TreeReplacement.h"
#include "UpdateInstallation.h"
#include "UpdateRecords.h"
#include "UserDriver.h"

#include "base/Cancellation.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

// The updater failed to start; what() says why in one sentence.
class UpdaterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Our own software updater: reads the update feed over https (once a day once the user agreed,
// and when the user asks), compares versions, remembers the version the user skipped, and offers
// a newer version through its user driver. Installing puts the release's signed archive in place
// of this install and relaunches (UpdateInstallation) where this copy can replace itself and the
// build has a key to check archives with; elsewhere it opens the release page in the browser.
// Lives on the main thread; the network calls and the file work come back to it.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using OpenURL = std::function<void(const QUrl&)>;

    struct Configuration {
        std::optional<QUrl> feedURL; // none: the build has no feed and never checks
        QString currentVersion;
        std::chrono::milliseconds checkInterval { std::chrono::hours(24) };
        // The first check after start, when one is due: the window comes up first.
        std::chrono::milliseconds launchDelay { std::chrono::seconds(2) };
        std::chrono::seconds requestTimeout { 15 };
        // none: no archive is ever installed
        std::optional<ArchiveCheck::PublicKey> publicKey;
    };
    struct Services {
        std::shared_ptr<HTTPClient> client;
        UpdateRecords records;
        OpenURL openURL; // is given https addresses only
        Clock clock;
        // Where this copy is installed and may replace itself, with what an installation needs.
        InstallLocation location;
        QStringList arguments;
        UpdateInstallation::Relaunch relaunch;
        std::function<void()> quit;
    };

    SoftwareUpdater(Configuration configuration, Services services, UserDriver& driver, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    const std::optional<QUrl>& feedURL() const { return configuration_.feedURL; }
    // The only feed addresses this updater reads.
    static bool isHTTPS(const QUrl& url);
    const QString& currentVersion() const { return configuration_.currentVersion; }

    // At launch. First mends what an installation cut short left in this copy's prefix: a
    // replacement half done is finished when its new version runs and undone when its old one
    // runs, and work folders no running installation holds go. Tells once that an update was
    // installed, at the first start of its version, or that one cut short was undone. Then
    // schedules the checks, when the user lets the updater check on its own: the first when the
    // last one is a day old (or never was, or failed), then daily. The first launch doesn't
    // check; the second asks the user whether to (the answer is kept). Throws UpdaterError when
    // the feed address is not https. Without a feed it checks nothing.
    void start();
    // A check the user asked for: its outcome is always shown. While an update is on offer it
    // brings that offer to the front instead.
    void checkForUpdates();
    // The scheduled check: shows only an update found, never "no update" or a failure.
    void checkInBackground();

    bool isChecking() const { return check_.has_value(); }
    bool isOffering() const { return offer_.has_value(); }
    bool isInstalling() const { return installation_ != nullptr; }
    // How an item would be installed by this copy of the app.
    UpdateInstallWay installWay(const AppcastItem& item) const;
    // The delay the next scheduled check was given; none when none is scheduled.
    std::optional<std::chrono::milliseconds> scheduledDelay() const;

signals:
    // A check ended, with whatever outcome.
    void checkFinished();

private:
    struct Check {
        std::uint64_t id = 0;
        bool userInitiated = false;
        CancelToken cancel;
    };
    struct Offer {
        std::uint64_t id = 0;
        AppcastItem item;
    };

    void check(bool userInitiated);
    void checked(std::uint64_t id, std::optional<std::vector<AppcastItem>> items, const QString& failure);
    void answer(std::uint64_t offerID, UpdateUserChoice choice);
    void install(const AppcastItem& item);
    void installationEnded();
    void fetchReleaseNotes(const QUrl& link);
    void scheduleFirstCheck();
    void scheduleAfter(std::chrono::milliseconds delay);
    void recordCheck();
    // The leftovers of installations in this copy's prefix, mended and removed; what was done
    // with a replacement cut short, if there was one.
    std::optional<TreeReplacement::Mended> mendLeftovers();
    void tellWhatTheLastInstallationDid(const std::optional<TreeReplacement::Mended>& mended);

    Configuration configuration_;
    Services services_;
    UserDriver& driver_;
    QTimer nextCheck_;
    std::chrono::milliseconds scheduledDelay_ { 0 };
    std::optional<Check> check_;
    std::optional<Offer> offer_;
    std::unique_ptr<UpdateInstallation> installation_;
    std::uint64_t nextID_ = 1;
    // Brings the feed's answers back to this object while it exists.
    MainThreadPost mainThread_;
};

} // namespace vellumbry::app
